/*
 * Turns the update endpoint's answer into an Offer, an empty optional or a failure. read_manifest
 * settles the status, then the JSON and the versions, and only then looks for a package, so a
 * version that is not newer means "no update" even if its package fields are broken. The signature
 * is only carried along here, not verified.
 */
#include "updates/manifest.hpp"

#include <nlohmann/json.hpp>

#include "updates/messages.hpp"
#include "updates/semver.hpp"

namespace okurova::updates {
namespace {

using json = nlohmann::json;

Failure bad(std::string why) { return Failure{std::string(messages::kBadManifest) + why}; }

std::optional<std::string> text_field(const json& o, const char* name) {
  const auto it = o.find(name);
  // A missing, non-string or empty field all count as absent. is_string has to come before
  // get_ref, which throws on another type.
  if (it == o.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Result<std::optional<Offer>> read_manifest(long status, std::string_view body, std::string_view current,
                                           const std::vector<std::string>& platform_keys) {
  if (status == 204) return std::optional<Offer>{};
  if (status != 200) return Failure{std::string(messages::kStatus) + std::to_string(status)};
  // The final false makes parse return a discarded value on bad JSON instead of throwing.
  const json doc = json::parse(body.begin(), body.end(), nullptr, false);
  if (doc.is_discarded()) return bad("JSON değil");
  if (!doc.is_object()) return bad("bir nesne değil");
  const auto version = text_field(doc, "version");
  if (!version) return bad("sürüm yok");
  const auto offered = SemVer::parse(*version);
  if (!offered) return bad("sürüm geçersiz (" + *version + ")");
  const auto mine = SemVer::parse(current);
  if (!mine) return bad("bu programın sürümü geçersiz");
  if (compare(*offered, *mine) <= 0) return std::optional<Offer>{};

  Offer offer;
  offer.version = *version;
  if (auto notes = text_field(doc, "notes")) offer.notes = *notes;
  // Once `platforms` exists, the top-level url and signature are no longer a fallback.
  if (const auto platforms = doc.find("platforms"); platforms != doc.end()) {
    if (!platforms->is_object()) return bad("platforms bir nesne değil");
    for (const std::string& key : platform_keys) {
      // The first key present decides: if its entry is incomplete the whole manifest fails, and
      // later keys are not tried.
      const auto entry = platforms->find(key);
      if (entry == platforms->end()) continue;
      if (!entry->is_object()) return bad(key + " bir nesne değil");
      auto url = text_field(*entry, "url");
      auto signature = text_field(*entry, "signature");
      if (!url || !signature) return bad(key + " için adres ya da imza yok");
      offer.url = std::move(*url);
      offer.signature = std::move(*signature);
      return std::optional<Offer>(std::move(offer));
    }
    // front() on an empty vector is undefined, hence the test.
    return Failure{std::string(messages::kNoPlatform) + (platform_keys.empty() ? "" : platform_keys.front())};
  }
  auto url = text_field(doc, "url");
  auto signature = text_field(doc, "signature");
  if (!url || !signature)
    return Failure{std::string(messages::kNoPlatform) + (platform_keys.empty() ? "" : platform_keys.front())};
  offer.url = std::move(*url);
  offer.signature = std::move(*signature);
  return std::optional<Offer>(std::move(offer));
}

}  // namespace okurova::updates

/*
 * Turns an update offer into a verified package waiting to be installed. ask() fetches and reads
 * the manifest; check() reports its version, while download() goes on to fetch, verify and store
 * the package in slot_, from which take_for_install() later removes it. Failures from a stage are
 * handed on, so download() reaches the slot only after verification has passed.
 */
#include "updates/updater.hpp"

#include "updates/http.hpp"
#include "updates/messages.hpp"
#include "updates/minisign.hpp"

namespace okurova::updates {

UpdateSettings build_settings() {
  UpdateSettings s;
  // Without an origin the endpoint stays empty, which ask() answers with kNoServer instead of
  // requesting a bare path.
  if (!kUpdateOrigin.empty()) s.endpoint = std::string(kUpdateOrigin) + std::string(kEndpointPath);
  s.public_key = std::string(kPublicKey);
  s.platform_keys = platform_keys();
  s.current_version = OKUROVA_VERSION;
  return s;
}

Updater::Updater(UpdateSettings settings) : settings_(std::move(settings)) {}

Result<std::optional<Offer>> Updater::ask() const {
  if (settings_.endpoint.empty()) return Failure{std::string(messages::kNoServer)};
  if (settings_.public_key.empty()) return Failure{std::string(messages::kNoPublicKey)};
  FetchOptions o;
  o.total_ms = settings_.timeout_ms;
  o.max_bytes = settings_.max_manifest_bytes;
  o.accept = "application/json";
  o.ca_file = settings_.ca_file;
  auto r = fetch(settings_.endpoint, o);
  if (!r) return r.failure();
  // The HTTP status is not judged here but passed on with the body; download() checks the
  // package's status itself.
  return read_manifest(r.value().status, r.value().body, settings_.current_version, settings_.platform_keys);
}

Result<std::optional<std::string>> Updater::check() const {
  auto offer = ask();
  if (!offer) return offer.failure();
  if (!offer.value()) return std::optional<std::string>{};
  return std::optional<std::string>(offer.value()->version);
}

Status Updater::verify_package(const std::string& bytes, const std::string& signature,
                               const std::string& version) const {
  const auto key = parse_public_key(settings_.public_key);
  if (!key) return Failure{std::string(messages::kBadPublicKey)};
  auto verified = verify(bytes, signature, *key);
  if (!verified) return verified.failure();
  // The trusted comment is read only after verify() has succeeded. An absent signed version counts
  // as a mismatch.
  if (settings_.signed_version_required) {
    const auto named = signed_version(verified.value().trusted_comment);
    if (!named || *named != version) return Failure{std::string(messages::kSignedVersion)};
  }
  return ok_status();
}

Status Updater::download(const std::string& version) {
  auto offer = ask();
  if (!offer) return offer.failure();
  // The manifest may have changed since check(): if the caller asks for 1.2.0 and 1.3.0 is now
  // offered, nothing is downloaded.
  if (!offer.value() || offer.value()->version != version) return Failure{std::string(messages::kVersionChanged)};
  const Offer& o = *offer.value();
  FetchOptions f;
  f.total_ms = settings_.timeout_ms;
  f.max_bytes = settings_.max_package_bytes;
  f.accept = "application/octet-stream";
  f.ca_file = settings_.ca_file;
  auto got = fetch(o.url, f);
  if (!got) return got.failure();
  if (got.value().status < 200 || got.value().status > 299)
    return Failure{std::string(messages::kStatus) + std::to_string(got.value().status)};
  if (Status v = verify_package(got.value().body, o.signature, o.version); !v) return v;
  // The body is moved out, so this must stay after verify_package(), which reads the same bytes.
  return slot_.store(PendingUpdate{o.version, std::move(got.value().body), o.signature});
}

Result<PendingUpdate> Updater::take_for_install(const std::string& version) {
  // take() comes before the comparison, so a request for another version also uses up the stored
  // package and it must be downloaded again.
  auto taken = slot_.take();
  if (!taken) return taken.failure();
  if (!taken.value() || taken.value()->version != version) return Failure{std::string(messages::kDownloadAgain)};
  return std::move(*taken.value());
}

}  // namespace okurova::updates

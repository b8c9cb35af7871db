/*
 * Builds the content security policy for one document load and writes the matching nonce into the
 * document. fresh_nonce must be called once per load and its value given to both build_csp and
 * apply_style_nonce, because a browser compares the policy's nonce with the one on each style
 * block. The functions share no state.
 */
#include "assets/csp.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>

namespace okurova::assets {
namespace {

// Appends one directive with its sources and a trailing separator, for example "img-src 'self'
// data: blob:; ". The last directive of the policy is therefore appended without this helper.
void add(std::string& out, std::string_view directive, std::initializer_list<std::string_view> fixed,
         std::span<const std::string> extra = {}) {
  out += directive;
  for (std::string_view s : fixed) { out += ' '; out += s; }
  for (const std::string& s : extra) { out += ' '; out += s; }
  out += "; ";
}

}  // namespace

std::string build_csp(const CspSources& sources, std::span<const std::string_view> script_hashes,
                      std::string_view nonce) {
  std::string csp;
  add(csp, "default-src", {"'self'"});
  add(csp, "connect-src", {"'self'"}, sources.connect);
  add(csp, "img-src", {"'self'", "data:", "blob:"});
  std::vector<std::string> style(sources.font_css);
  style.push_back("'nonce-" + std::string(nonce) + "'");
  add(csp, "style-src", {"'self'", "'unsafe-inline'"}, style);
  add(csp, "font-src", {"'self'", "data:"}, sources.font_files);
  std::vector<std::string> scripts;
  // The policy syntax wants hash sources in single quotes, which are added here.
  for (std::string_view h : script_hashes) scripts.push_back("'" + std::string(h) + "'");
  add(csp, "script-src", {"'self'", "'unsafe-inline'"}, scripts);
  add(csp, "object-src", {"'none'"});
  add(csp, "base-uri", {"'self'"});
  csp += "frame-ancestors 'none'";
  return csp;
}

std::string apply_style_nonce(std::string_view document, std::string_view nonce) {
  std::string out;
  out.reserve(document.size() + 64);
  size_t pos = 0;
  while (true) {
    const size_t at = document.find(kStyleNoncePlaceholder, pos);
    if (at == std::string_view::npos) break;
    out.append(document.substr(pos, at - pos));
    out.append(nonce);
    // The search resumes behind the placeholder in the source text, so inserted nonces are never
    // scanned again.
    pos = at + kStyleNoncePlaceholder.size();
  }
  out.append(document.substr(pos));
  return out;
}

std::string fresh_nonce() {
  std::array<unsigned char, 16> raw{};
  // Throwing stops the load from going on with a predictable nonce.
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw std::runtime_error("secure random source failed");
  std::array<unsigned char, 32> out{};
  // 16 bytes become 24 Base64 characters plus a terminating NUL, which fits the 32-byte buffer; n
  // does not count the NUL.
  const int n = EVP_EncodeBlock(out.data(), raw.data(), static_cast<int>(raw.size()));
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

}  // namespace okurova::assets

/*
 * Parses Minisign public keys and signature files and checks data against them with OpenSSL's
 * Ed25519. parse_public_key and verify both bring their input to file text, split it with lines_of
 * and decode Base64 lines. verify checks the data first and the trusted comment second, and
 * returns the comment only if both signatures hold. signed_version merely reads words, so it
 * should be given a comment that came out of verify.
 */
#include "updates/minisign.hpp"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

#include "updates/messages.hpp"
#include "vault/base64.hpp"

namespace okurova::updates {
namespace {

std::string_view trim_line(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// The lines are views into `text`, which must outlive them. Blank lines are dropped, so a final
// newline adds no line to the counts checked by the callers.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    line = trim_line(line);
    if (!line.empty()) out.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

// substr stops at the end of `s`, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A signature given in Base64 of its file becomes the file's text; a file's text stays.
std::string as_file_text(std::string_view text) {
  text = trim_line(text);
  if (starts_with(text, "untrusted comment:")) return std::string(text);
  std::string compact;
  // Base64 may arrive wrapped over several lines; line breaks and spaces are removed before
  // decoding.
  for (char c : text)
    if (c != '\n' && c != '\r' && c != ' ') compact.push_back(c);
  if (auto decoded = vault::base64_decode(compact)) return *decoded;
  // Text that does not decode ends up with no lines, which verify reports as an unknown format.
  return {};
}

// `sig` must point to at least 64 bytes; verify checks the decoded sizes before calling. An
// OpenSSL failure gives false, just like a mismatch.
bool ed25519_verify(const std::uint8_t* sig, const PublicKey& key, const unsigned char* msg, std::size_t len) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()), EVP_PKEY_free);
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // No digest is named because Ed25519 does its own hashing and takes the message in one call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), sig, 64, msg, len) == 1;
}

std::optional<std::array<unsigned char, 64>> blake2b512(std::string_view data) {
  std::array<unsigned char, 64> out{};
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_blake2b512(), nullptr) != 1 || n != 64)
    return std::nullopt;
  return out;
}

Failure bad(std::string_view why) { return Failure{std::string(messages::kBadSignature) + std::string(why)}; }

}  // namespace

std::optional<PublicKey> parse_public_key(std::string_view text) {
  text = trim_line(text);
  std::string file;
  // 56 characters are the Base64 of 42 bytes (42 / 3 * 4), so such a text is the key line itself
  // and must not be decoded as a whole file.
  if (starts_with(text, "untrusted comment:") || text.size() == 56) {
    file = std::string(text);
  } else if (auto decoded = vault::base64_decode(text)) {
    file = *decoded;
  } else {
    return std::nullopt;
  }
  const auto lines = lines_of(file);
  if (lines.empty()) return std::nullopt;
  std::string_view key_line = lines.back();
  if (lines.size() > 2 || (lines.size() == 2 && !starts_with(lines[0], "untrusted comment:"))) return std::nullopt;
  const auto raw = vault::base64_decode(key_line);
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key.
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd') return std::nullopt;
  PublicKey key;
  std::copy(raw->begin() + 2, raw->begin() + 10, key.key_id.begin());
  std::copy(raw->begin() + 10, raw->end(), key.key.begin());
  return key;
}

Result<Verified> verify(std::string_view data, std::string_view signature, const PublicKey& key) {
  const std::string file = as_file_text(signature);
  const auto lines = lines_of(file);
  if (lines.size() != 4 || !starts_with(lines[0], "untrusted comment:") || !starts_with(lines[2], "trusted comment: "))
    return bad("imza dosyasının biçimi tanınmadı");
  const auto sig = vault::base64_decode(lines[1]);
  // 2 algorithm bytes, 8 of key id and 64 of signature make 74.
  if (!sig || sig->size() != 74) return bad("imza satırı bozuk");
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool plain = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !plain) return bad("imza türü tanınmadı");
  // The key id is only a label that allows a clearer message; the proof is the signature check
  // below.
  if (std::memcmp(key.key_id.data(), sig->data() + 2, key.key_id.size()) != 0)
    return bad("imza başka bir anahtarla atılmış");
  const auto* sig_bytes = reinterpret_cast<const std::uint8_t*>(sig->data() + 10);
  bool file_ok = false;
  if (prehashed) {
    // In this form the signature covers the 64-byte digest, not the data itself.
    const auto digest = blake2b512(data);
    file_ok = digest && ed25519_verify(sig_bytes, key, digest->data(), digest->size());
  } else {
    file_ok = ed25519_verify(sig_bytes, key, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  }
  if (!file_ok) return bad("dosya imzayla uyuşmuyor");

  const std::string_view comment = lines[2].substr(std::string_view("trusted comment: ").size());
  const auto global = vault::base64_decode(lines[3]);
  if (!global || global->size() != 64) return bad("güvenilir açıklamanın imzası bozuk");
  // The second signature covers the first signature's 64 bytes followed by the comment. This ties
  // the comment to this file: one copied from another signature file would not match.
  std::string signed_part(sig->data() + 10, 64);
  signed_part.append(comment);
  if (!ed25519_verify(reinterpret_cast<const std::uint8_t*>(global->data()), key,
                      reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size()))
    return bad("güvenilir açıklama imzayla uyuşmuyor");
  return Verified{std::string(comment)};
}

// Words are separated by spaces or tabs: "file:x version:0.5.70" gives "0.5.70", while a bare
// "version:" gives nothing.
std::optional<std::string> signed_version(std::string_view comment) {
  std::optional<std::string> found;
  std::size_t i = 0;
  while (i < comment.size()) {
    while (i < comment.size() && (comment[i] == ' ' || comment[i] == '\t')) ++i;
    std::size_t j = i;
    while (j < comment.size() && comment[j] != ' ' && comment[j] != '\t') ++j;
    const std::string_view word = comment.substr(i, j - i);
    if (starts_with(word, "version:")) {
      if (found) return std::nullopt;  // two versions: neither is trusted
      found = std::string(word.substr(8));
    }
    i = j;
  }
  if (found && found->empty()) return std::nullopt;
  return found;
}

}  // namespace okurova::updates

/*
 * Seals payloads into self-contained AES-256-GCM records and opens them again. seal_record() draws
 * a nonce and leaves the work to seal_record_with_nonce(); open_record() reads the nonce and tag
 * back from the positions where sealing put them. Both directions set the cipher and key first and
 * the nonce in a second call, so a setup failure is reported apart from a failed encryption or
 * integrity check.
 */
#include "vault/cipher.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "identity/secure_random.hpp"
#include "vault/messages.hpp"

namespace okurova::vault {
namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

Failure fail(std::string_view m) { return Failure{std::string(m)}; }

unsigned char* bytes(std::string& s, std::size_t at) { return reinterpret_cast<unsigned char*>(s.data()) + at; }
const unsigned char* bytes(std::string_view s, std::size_t at) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

}  // namespace

// OPENSSL_cleanse is used because a plain memset on memory about to die may be optimised away.
Key::~Key() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

Result<std::string> seal_record(const Key& key, std::string_view payload) {
  char nonce[kNonceSize];
  // secure_random() answers with a value on failure, so a true result here means there is no
  // usable nonce.
  if (identity::secure_random(nonce, sizeof nonce)) return fail(messages::kEncryptFailed);
  return seal_record_with_nonce(key, std::string_view(nonce, sizeof nonce), payload);
}

Result<std::string> seal_record_with_nonce(const Key& key, std::string_view nonce, std::string_view payload) {
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nullptr) != 1) {
    return fail(messages::kCipherSetup);
  }
  // The nonce is later passed as a bare pointer, so its length must be checked here. The payload
  // limit keeps the cast to int below from overflowing.
  if (nonce.size() != kNonceSize || payload.size() > static_cast<std::size_t>(INT32_MAX)) {
    return fail(messages::kEncryptFailed);
  }
  // A 5-byte payload gives 16 + 5 + 16 = 37 bytes, with the tag starting at offset 21.
  std::string out(kHeaderSize + payload.size() + kTagSize, '\0');
  out.replace(0, kMagic.size(), kMagic);
  out.replace(kMagic.size(), kNonceSize, nonce);
  int n = 0;
  int fin = 0;
  if (EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, bytes(nonce, 0)) != 1 ||
      EVP_EncryptUpdate(ctx.get(), bytes(out, kHeaderSize), &n, bytes(payload, 0), static_cast<int>(payload.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), bytes(out, kHeaderSize + static_cast<std::size_t>(n)), &fin) != 1 ||
      static_cast<std::size_t>(n + fin) != payload.size() ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(out, kHeaderSize + payload.size())) != 1) {
    return fail(messages::kEncryptFailed);
  }
  return out;
}

Result<std::string> open_record(const Key& key, std::string_view file) {
  if (file.size() <= kHeaderSize || !file.starts_with(kMagic)) return fail(messages::kBadFormat);
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nullptr) != 1) {
    return fail(messages::kCipherSetup);
  }
  // A file of 17 to 31 bytes with the right magic fails here as damaged; 32 bytes is the smallest
  // record, holding an empty payload.
  if (file.size() < kHeaderSize + kTagSize || file.size() - kHeaderSize > static_cast<std::size_t>(INT32_MAX)) {
    return fail(messages::kBadIntegrity);
  }
  const std::size_t n_cipher = file.size() - kHeaderSize - kTagSize;
  std::string plain(n_cipher, '\0');
  // The tag is handed over as a copy: the context takes a non-const pointer.
  unsigned char tag[kTagSize];
  std::copy_n(bytes(file, kHeaderSize + n_cipher), kTagSize, tag);
  int n = 0;
  int fin = 0;
  // The tag must be set before the final call, which is where it is compared.
  if (EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, nullptr, bytes(file, kMagic.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), bytes(plain, 0), &n, bytes(file, kHeaderSize), static_cast<int>(n_cipher)) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), bytes(plain, static_cast<std::size_t>(n)), &fin) != 1) {
    // Decryption has already written plaintext before the tag is checked, so the unauthenticated
    // bytes are wiped and not returned.
    OPENSSL_cleanse(plain.data(), plain.size());
    return fail(messages::kBadIntegrity);
  }
  return plain;
}

}  // namespace okurova::vault

#pragma once
// Minisign signatures (Ed25519): the public-key file, the signature file with its
// trusted comment, in both the plain ("Ed") and the prehashed BLAKE2b-512 ("ED") form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "identity/result.hpp"

namespace okurova::updates {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Accepts the Base64 text of a whole public-key file (the 152-character form of the
// build setting), or the file's text itself, or just its key line.
std::optional<PublicKey> parse_public_key(std::string_view text);

struct Verified {
  std::string trusted_comment;
};

// `signature` is the signature file's text, or that text in Base64 (as a manifest
// carries it). Checks the key id, the file signature and the trusted comment's
// signature; the failure text says which one failed.
Result<Verified> verify(std::string_view data, std::string_view signature, const PublicKey& key);

// The version a trusted comment names ("version:0.5.70" among its words), if it names
// exactly one.
std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace okurova::updates

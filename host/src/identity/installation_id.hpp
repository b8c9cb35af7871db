#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "identity/result.hpp"

namespace okurova::identity {

inline constexpr std::string_view kIdPrefix = "lx-desktop-";
inline constexpr std::string_view kIdFile = "installation.id";

// The local data folder, created (user-only) when missing.
Result<std::filesystem::path> resolve_data_folder();

// A random (version 4) UUID in lower-case hexadecimal with hyphens.
Result<std::string> random_uuid();

// White space trimmed at both ends.
std::string_view trim(std::string_view s);

// Whether an already trimmed stored value may be used as the identifier.
bool accepted_id(std::string_view trimmed);

// Reads "installation.id" afresh on every call; a missing or unusable value is
// replaced by a new identifier, which is flushed to disk before it is handed out
// (the vault key is bound to it).
Result<std::string> read_or_create_installation_id();

}  // namespace okurova::identity

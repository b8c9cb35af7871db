/*
 * Gives the installation a lasting identifier kept in a file of the data folder.
 * read_or_create_installation_id resolves the folder, reads the file and returns its trimmed text
 * if accepted; otherwise it builds a prefixed random UUID and saves it. Nothing is held in memory
 * between calls, so the file is the only state.
 */
#include "identity/installation_id.hpp"

#include <array>

#include "identity/durable_file.hpp"
#include "identity/messages.hpp"
#include "identity/secure_random.hpp"
#include "identity/utf8.hpp"
#include "settings/data_dir.hpp"

namespace okurova::identity {

namespace fs = std::filesystem;

Result<fs::path> resolve_data_folder() {
  const fs::path folder = settings::local_data_folder();
  // Without a home folder the lookup falls back to a relative path; writing the
  // host's state into whatever the working folder is would be a surprise.
  if (folder.empty() || !folder.is_absolute()) {
    return Failure{std::string(messages::kDataFolderNotFound) + "no home folder is set (HOME)"};
  }
  if (std::error_code ec = settings::ensure_folder(folder)) {
    return Failure{std::string(messages::kDataFolderNotCreated) + ec.message()};
  }
  return folder;
}

Result<std::string> random_uuid() {
  std::array<unsigned char, 16> b{};
  if (auto e = secure_random(b.data(), b.size())) return Failure{*e};
  // Keeps the low four bits and sets the high ones: 0xff becomes 0x4f. The next line turns 0xff
  // into 0xbf, so that byte's first digit is 8, 9, a or b.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens before these bytes give groups of 8, 4, 4, 4 and 12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 0x0f];
  }
  return out;
}

// The result is a view into s, so the text behind it must stay alive; text of white space alone
// gives an empty view.
std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

bool accepted_id(std::string_view trimmed) {
  // The prefix has 11 characters, so at least 9 must follow it. Identifiers made here have 47.
  return trimmed.size() >= 20 && trimmed.starts_with(kIdPrefix);
}

Result<std::string> read_or_create_installation_id() {
  auto folder = resolve_data_folder();
  if (!folder) return folder.failure();
  const fs::path file = folder.value() / kIdFile;

  // A read that fails for any reason is treated like a missing file and leads to a new identifier.
  if (auto stored = durable::read_all(file); stored.ok()) {
    const std::string& raw = stored.value();
    // NUL is valid UTF-8, so it needs its own test.
    const bool is_text = valid_utf8(raw) && raw.find('\0') == std::string::npos;
    if (is_text) {
      const std::string_view t = trim(raw);
      if (accepted_id(t)) return std::string(t);
    }
  }

  auto uuid = random_uuid();
  if (!uuid) return Failure{std::string(messages::kIdNotSaved) + uuid.error()};
  std::string id = std::string(kIdPrefix) + uuid.value();
  // If saving fails the caller gets the failure, not an identifier that the next call could not
  // find again.
  if (auto e = durable::replace_file(file, id)) return Failure{std::string(messages::kIdNotSaved) + *e};
  return id;
}

}  // namespace okurova::identity

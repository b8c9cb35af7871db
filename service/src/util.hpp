#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace okurova::service {

// Trims and turns every run of white space into one space.
std::string collapse_spaces(std::string_view s);
// Lower case by Turkish rules (I → ı, İ → i), for comparing names.
std::string turkish_lower(std::string_view s);
// Unicode canonical composition (NFC): "S" + combining cedilla becomes "Ş", so a name
// typed in decomposed form is the same name. Text that is not UTF-8 comes back unchanged.
std::string nfc(std::string_view s);
// The key a name is found under: composed, white space collapsed, Turkish lower case.
inline std::string name_key(std::string_view name) { return turkish_lower(collapse_spaces(nfc(name))); }
std::size_t utf8_length(std::string_view s);

std::int64_t now_ms();
std::string iso_time(std::int64_t ms);  // 2026-05-01T09:30:00.000Z
// Milliseconds since the epoch of an ISO 8601 date-time with Z or a ±hh:mm offset.
std::optional<std::int64_t> parse_iso_time(std::string_view s);
// The calendar day in Europe/Istanbul. Turkey has kept UTC+3 all year since
// September 2016, so a fixed offset is exact for every date the service handles.
std::string istanbul_day(std::int64_t ms);
bool is_valid_day(std::string_view s);  // YYYY-MM-DD of a real date

std::string random_bytes(std::size_t n);
std::string hex(std::string_view bytes);
std::string base64url(std::string_view bytes);
std::string sha256_hex(std::string_view data);
std::string random_id(std::string_view prefix);  // prefix + 20 hex digits

// Cores this process may run on (honours taskset and container limits).
unsigned usable_cores();

}  // namespace okurova::service

/*
 * Turns names, times and raw bytes into forms that can be compared, stored or sent. The name
 * helpers work on UTF-8 and are chained by name_key: compose, collapse white space, then fold to
 * lower case. Times are milliseconds since the epoch, and formatting and parsing share two inverse
 * day-count helpers, so no time zone library is involved. Random bytes and digests are made
 * printable by one hex encoder. No function here keeps state of its own between calls.
 */
#include "util.hpp"

#include <glib.h>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace okurova::service {
namespace {

// Sets len only when it returns true: 1 for an ASCII space, 2 for the no-break space, whose UTF-8
// form is the byte pair C2 A0.
bool is_space_at(std::string_view s, std::size_t i, std::size_t& len) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') { len = 1; return true; }
  // U+00A0 no-break space, as pasted from documents.
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) { len = 2; return true; }
  return false;
}

// Writes a code point as one to four bytes, the lead byte marking the length and each later byte
// carrying six bits. For ş, U+015F, 15F >> 6 is 5 and the low six bits are 1F, giving C5 9F.
void put_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) out += static_cast<char>(cp);
  else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
  else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one code point; invalid bytes come back as themselves (names arrive as
// validated JSON text, so this only matters for robustness).
char32_t next_cp(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  // A sequence cut off by the end of the text is read as a single byte, so s[i + k] below stays
  // inside the view.
  if (i + extra >= s.size() + (extra ? 0 : 1)) extra = 0;
  char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += 1 + extra;
  return cp;
}

// Counts days from 1970-01-01. The year is taken to start in March, so a leap day comes last and
// one formula fits the month lengths. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and
// doe 135080; 4 * 146097 + 135080 - 719468 is 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of days_from_civil. Day 0 gives doe 135080, yoe 369, doy 306 and mp 10, which is
// January; January and February belong to the next civil year, so the last line makes 1969 into
// 1970.
void civil_from_days(std::int64_t z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

unsigned days_in_month(int y, unsigned m) {
  static const unsigned table[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : table[m - 1];
}

// Takes exactly n decimal digits, so signs and blanks fail. The range test comes first, which lets
// callers pass a position near or past the end; out counts only when the result is true.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// Rounds down where C++ division rounds toward zero. One millisecond before the epoch,
// floor_div(-1, 86400000) is -1, which leaves 86399999 ms: 23:59:59.999 on 1969-12-31 instead of a
// negative time on day 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// A space is remembered when seen and written only when a later character arrives, so white space
// at either end disappears.
std::string collapse_spaces(std::string_view s) {
  std::string out;
  bool pending = false;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    if (is_space_at(s, i, len)) { pending = !out.empty(); i += len; continue; }
    if (pending) { out += ' '; pending = false; }
    out += s[i++];
  }
  return out;
}

std::string nfc(std::string_view s) {
  gchar* composed = g_utf8_normalize(s.data(), static_cast<gssize>(s.size()), G_NORMALIZE_NFC);
  if (!composed) return std::string(s);
  std::string out(composed);
  g_free(composed);
  return out;
}

std::string turkish_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = next_cp(s, i);
    if (cp == U'I') {
      // "I" followed by a combining dot above is the decomposed form of "İ".
      if (i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0xCC && static_cast<unsigned char>(s[i + 1]) == 0x87) {
        i += 2;
        cp = U'i';
      } else {
        cp = U'ı';
      }
    } else if (cp == U'İ') cp = U'i';
    else if (cp >= U'A' && cp <= U'Z') cp += 32;
    else if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) cp += 32;  // Latin-1 capitals: Ç Ö Ü …
    else if (cp == U'Ğ' || cp == U'Ş' || (cp >= 0x100 && cp <= 0x17F && cp % 2 == 0 && cp != 0x130 && cp < 0x138)) cp += 1;
    put_utf8(out, cp);
  }
  return out;
}

std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso_time(std::int64_t ms) {
  const std::int64_t days = floor_div(ms, 86400000);
  const std::int64_t rest = ms - days * 86400000;
  int y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", y, m, d, static_cast<int>(rest / 3600000),
                static_cast<int>(rest / 60000 % 60), static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
  return buf;
}

// Seconds and fraction are optional, a zone is required, and anything left after it is refused.
// The first size test covers the fixed positions up to s[15]; later reads compare at with the size
// or go through digits.
std::optional<std::int64_t> parse_iso_time(std::string_view s) {
  int y, mo, d, h, mi, sec = 0;
  if (s.size() < 16 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' || !digits(s, 8, 2, d)) return std::nullopt;
  if ((s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi)) return std::nullopt;
  std::size_t at = 16;
  if (at < s.size() && s[at] == ':') {
    if (!digits(s, at + 1, 2, sec)) return std::nullopt;
    at += 3;
  }
  int ms = 0;
  if (at < s.size() && s[at] == '.') {
    ++at;
    int scale = 100, count = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      if (count < 3) ms += (s[at] - '0') * scale;
      scale /= 10;
      ++count;
      ++at;
    }
    if (count == 0) return std::nullopt;
  }
  // The month is tested before days_in_month indexes its table with it. Second 60 is accepted and
  // becomes the start of the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > static_cast<int>(days_in_month(y, mo)) || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  std::int64_t offset_min = 0;
  if (at == s.size()) return std::nullopt;  // a time without zone is ambiguous
  if (s[at] == 'Z' || s[at] == 'z') {
    ++at;
  } else if (s[at] == '+' || s[at] == '-') {
    int oh, om;
    if (!digits(s, at + 1, 2, oh)) return std::nullopt;
    std::size_t next = at + 3;
    if (next < s.size() && s[next] == ':') ++next;
    if (!digits(s, next, 2, om) || oh > 23 || om > 59) return std::nullopt;
    // An offset is the lead over UTC, so it is subtracted below: 16:30-05:00 has offset_min -300
    // and becomes 21:30 UTC.
    offset_min = (oh * 60 + om) * (s[at] == '-' ? -1 : 1);
    at = next + 2;
  } else {
    return std::nullopt;
  }
  if (at != s.size()) return std::nullopt;
  const std::int64_t days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
  return ((days * 24 + h) * 60 + mi - offset_min) * 60000 + static_cast<std::int64_t>(sec) * 1000 + ms;
}

std::string istanbul_day(std::int64_t ms) { return iso_time(ms + 3 * 3600000).substr(0, 10); }

bool is_valid_day(std::string_view s) {
  int y, m, d;
  if (s.size() != 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, m) || s[7] != '-' || !digits(s, 8, 2, d)) return false;
  return m >= 1 && m <= 12 && d >= 1 && d <= static_cast<int>(days_in_month(y, m));
}

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  // A failure throws, so the zero-filled buffer is never returned as if it were random.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw std::runtime_error("secure random source failed");
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static const char* digits16 = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) { out += digits16[c >> 4]; out += digits16[c & 15]; }
  return out;
}

// Writes no padding: one leftover byte gives two characters, two give three. 32 bytes therefore
// become 40 + 3 = 43 characters.
std::string base64url(std::string_view bytes) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    out += table[v >> 18]; out += table[(v >> 12) & 63]; out += table[(v >> 6) & 63]; out += table[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += table[v >> 18];
    out += table[(v >> 12) & 63];
    if (i + 1 < bytes.size()) out += table[(v >> 6) & 63];
  }
  return out;
}

std::string sha256_hex(std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr) != 1) throw std::runtime_error("SHA-256 failed");
  return hex(std::string_view(reinterpret_cast<const char*>(md), len));
}

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return 1;
}

std::string random_id(std::string_view prefix) { return std::string(prefix) + hex(random_bytes(10)); }

}  // namespace okurova::service

#pragma once
#include <string>
#include <string_view>

namespace okurova::service {

// argon2id with 7 MiB, 5 passes, 1 lane: one of the standard equal-strength choices
// (19 MiB × 2, 12 MiB × 3, 9 MiB × 4, 7 MiB × 5). Measured on the small server it is the
// quickest of them (about 25 ms of one core, against 40–45 ms for 19 MiB × 2, whose
// larger memory misses the caches), so a class signing in at once stays inside the
// sign-in latency budget while every guess against a stolen database still costs that
// much. The parameters are stored in each hash: a later change applies to new PINs
// without breaking old ones.
inline constexpr unsigned kArgonMemoryKiB = 7 * 1024;
inline constexpr unsigned kArgonPasses = 5;
inline constexpr unsigned kArgonLanes = 1;

bool is_valid_pin(std::string_view pin);  // 4 to 6 ASCII digits
std::string hash_pin(std::string_view pin);
bool verify_pin(std::string_view pin, const std::string& encoded);
// Spends the time of one verification, so an unknown name answers as slowly as a known one.
void verify_dummy(std::string_view pin);

}  // namespace okurova::service

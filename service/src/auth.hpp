#pragma once
#include <string>
#include <string_view>

namespace okurova::service {

// argon2id with 12 MiB, 3 passes, 1 lane (one of the standard equal-strength choices;
// on a small server it takes about 30 ms of one core, against 45 ms for 19 MiB with 2
// passes, whose larger allocation costs more page faults for the same strength). A
// class signing in at once stays well under the sign-in latency budget, while every
// guess against a stolen database still costs that much. The parameters are stored in
// each hash, so a later change applies to new PINs without breaking old ones.
inline constexpr unsigned kArgonMemoryKiB = 12 * 1024;
inline constexpr unsigned kArgonPasses = 3;
inline constexpr unsigned kArgonLanes = 1;

bool is_valid_pin(std::string_view pin);  // 4 to 6 ASCII digits
std::string hash_pin(std::string_view pin);
bool verify_pin(std::string_view pin, const std::string& encoded);
// Spends the time of one verification, so an unknown name answers as slowly as a known one.
void verify_dummy(std::string_view pin);

}  // namespace okurova::service

#pragma once
#include <string>
#include <string_view>

namespace okurova::service {

// argon2id with 19 MiB, 2 passes, 1 lane: about 20 ms on one core, so a school's whole
// class can sign in within a second on a small machine while a stolen database still
// costs an attacker that much per guess and PIN.
inline constexpr unsigned kArgonMemoryKiB = 19 * 1024;
inline constexpr unsigned kArgonPasses = 2;
inline constexpr unsigned kArgonLanes = 1;

bool is_valid_pin(std::string_view pin);  // 4 to 6 ASCII digits
std::string hash_pin(std::string_view pin);
bool verify_pin(std::string_view pin, const std::string& encoded);
// Spends the time of one verification, so an unknown name answers as slowly as a known one.
void verify_dummy(std::string_view pin);

}  // namespace okurova::service

#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace okurova::identity {

// Fills the buffer from the operating system's random source (getrandom). Returns the
// system's error text when it cannot.
std::optional<std::string> secure_random(void* buffer, std::size_t size);

}  // namespace okurova::identity

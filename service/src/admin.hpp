#pragma once
#include <string>
#include <vector>

#include "config.hpp"

namespace okurova::service {

// `okurova-service admin …`: the teacher's administration on the same database.
int run_admin(const Config& config, std::vector<std::string> args);

}  // namespace okurova::service

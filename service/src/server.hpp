#pragma once
#include <functional>
#include <memory>

#include "config.hpp"
#include "db.hpp"

namespace okurova::service {

// Opens the configured database (migrating it) and hands out connections.
std::unique_ptr<Pool> open_pool(const Config& config, std::size_t size);

// Serves until SIGINT or SIGTERM; answers the process exit code.
int serve(const Config& config);

}  // namespace okurova::service

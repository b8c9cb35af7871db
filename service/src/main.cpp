#include <iostream>
#include <string>
#include <vector>

#include "admin.hpp"
#include "config.hpp"
#include "server.hpp"

int main(int argc, char** argv) {
  using namespace okurova::service;
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Admin options that look like service flags (--grade …) belong to admin, so only
    // the words before "admin" are read as settings there.
    std::vector<std::string> settings_args, rest;
    bool admin = false;
    for (const auto& a : args) {
      if (!admin && a == "admin") { admin = true; continue; }
      (admin ? rest : settings_args).push_back(a);
    }
    Config config = read_config(settings_args);
    if (admin) return run_admin(config, rest);
    if (!settings_args.empty() && settings_args[0] != "serve") {
      std::cerr << "okurova-service: unknown argument " << settings_args[0] << "\n"
                << "usage: okurova-service [serve] [--address A] [--port P] [--sqlite FILE] ...\n"
                << "       okurova-service [settings] admin help\n";
      return 2;
    }
    return serve(config);
  } catch (const std::exception& e) {
    std::cerr << "okurova-service: " << e.what() << "\n";
    return 1;
  }
}

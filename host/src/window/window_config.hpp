#pragma once
#include <string_view>

namespace okurova::window {

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  int width, height;          // initial (restored) inner size
  int min_width, min_height;  // minimum inner size
  bool centred;
  bool fullscreen;            // borderless full screen at start
};

inline constexpr WindowConfig kMainWindow{
    .label = "main",
    .title = "Okurova Hızlı Okuma",
    .width = 1280,
    .height = 820,
    .min_width = 1024,
    .min_height = 700,
    .centred = true,
    .fullscreen = true,
};

}  // namespace okurova::window

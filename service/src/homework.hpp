#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "repo.hpp"

namespace okurova::service {

// Activity codes a teacher can set, with the labels the app shows.
const nlohmann::json& homework_catalog();
bool is_known_activity(const std::string& code);

// The assignment as the app reads it.
nlohmann::json assignment_json(const Assignment& a);

// Checks the optional settings of an assignment; the Turkish reason when one is wrong.
std::optional<std::string> check_homework_settings(const nlohmann::json& settings);

}  // namespace okurova::service

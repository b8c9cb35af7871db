#pragma once
#include <string_view>

// Rejection texts of the data folder and the installation identifier.
namespace okurova::identity::messages {
inline constexpr std::string_view kDataFolderNotFound = "Uygulama veri klasörü açılamadı: ";
inline constexpr std::string_view kDataFolderNotCreated = "Uygulama veri klasörü hazırlanamadı: ";
inline constexpr std::string_view kIdNotSaved = "Kurulum kimliği kaydedilemedi: ";
}  // namespace okurova::identity::messages

/*
 * Fixed user-facing texts in Turkish that tell the stages of a vault operation apart.
 */
#pragma once
#include <string_view>

// Rejection texts of the vault commands. Those ending in ": " are followed by the
// system's or the credential store's own error text.
namespace okurova::vault::messages {
inline constexpr std::string_view kStoreNotOpened = "Güvenli kasa açılamadı: ";
// Also used when no random bytes could be drawn for a new key, before the store is asked to save
// anything.
inline constexpr std::string_view kKeyNotSaved = "Güvenli kasa anahtarı saklanamadı: ";
inline constexpr std::string_view kFolderNotCreated = "Kasa klasörü hazırlanamadı: ";
inline constexpr std::string_view kBadNamespace = "Kasa bölümü geçersiz.";
inline constexpr std::string_view kTooLarge = "Kasa verisi çok büyük.";
inline constexpr std::string_view kCipherSetup = "Kasa anahtarı açılamadı.";
inline constexpr std::string_view kEncryptFailed = "Kasa verisi şifrelenemedi.";
inline constexpr std::string_view kNotSaved = "Kasa kaydedilemedi: ";
inline constexpr std::string_view kPreviousNotCleared = "Önceki kasa kopyası temizlenemedi: ";
inline constexpr std::string_view kBackupFailed = "Kasa yedeği hazırlanamadı: ";
// Also covers a failed directory sync after the rename, when the new record may already stand
// under its final name.
inline constexpr std::string_view kCommitFailed = "Kasa kesinleştirilemedi: ";
inline constexpr std::string_view kNotRead = "Kasa okunamadı: ";
inline constexpr std::string_view kBadFormat = "Kasa biçimi doğrulanamadı.";
// Covers a failed tag check, whether from altered bytes or a different key, and a record too short
// to hold a tag.
inline constexpr std::string_view kBadIntegrity = "Kasa bütünlüğü doğrulanamadı.";
inline constexpr std::string_view kBadText = "Kasa metni doğrulanamadı.";
}  // namespace okurova::vault::messages

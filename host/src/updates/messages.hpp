#pragma once
#include <string_view>

// Rejection texts of the update commands and of the update facility under them. Those
// ending in ": " are followed by the library's or the system's own error text. The
// interface shows one text of its own for every failure; these tell the cases apart.
namespace okurova::updates::messages {
// What the three commands themselves answer.
inline constexpr std::string_view kVersionChanged = "Sürüm değişti. Ana ekrana dönüp yeniden dene.";
inline constexpr std::string_view kDownloadAgain = "Güncellemeyi tekrar indir.";
inline constexpr std::string_view kNotPrepared = "Güncelleme hazırlanamadı.";

// The facility: settings, transport, manifest, signature, hand-over.
inline constexpr std::string_view kNoServer = "Güncelleme sunucusu bu yapıda ayarlanmadı.";
inline constexpr std::string_view kNotEncrypted = "Güncelleme adresi şifreli bağlantı (https) kullanmıyor.";
inline constexpr std::string_view kNoPublicKey = "Güncelleme imza anahtarı bu yapıda ayarlanmadı.";
inline constexpr std::string_view kBadPublicKey = "Güncelleme imza anahtarı okunamadı.";
inline constexpr std::string_view kTransfer = "Güncelleme sunucusuna ulaşılamadı: ";
inline constexpr std::string_view kStatus = "Güncelleme sunucusu beklenmeyen yanıt verdi: HTTP ";
inline constexpr std::string_view kTooLarge = "Güncelleme dosyası izin verilenden büyük.";
inline constexpr std::string_view kBadManifest = "Güncelleme bilgisi okunamadı: ";
inline constexpr std::string_view kNoPlatform = "Güncelleme bilgisinde bu sistem için dosya yok: ";
inline constexpr std::string_view kBadSignature = "Güncelleme imzası doğrulanamadı: ";
inline constexpr std::string_view kSignedVersion = "Güncelleme imzası başka bir sürüm için atılmış.";
inline constexpr std::string_view kNotNewer = "Güncelleme kurulu sürümden yeni değil: ";
inline constexpr std::string_view kUnreadable = "Güncelleme dosyası okunamadı: ";
inline constexpr std::string_view kHandOver = "Güncelleme kurulumu başlatılamadı: ";
}  // namespace okurova::updates::messages

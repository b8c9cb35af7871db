/*
 * Holds the list of exercises that can be set as homework, turns a stored assignment into the JSON
 * the app reads, and validates an assignment's optional settings. The catalog is built once and
 * shared by reference, and the code lookup runs over that same list, so adding an entry there is
 * enough to make its code known.
 */
#include "homework.hpp"

#include <set>

namespace okurova::service {
using nlohmann::json;

const json& homework_catalog() {
  // Built by the lambda on the first call and kept until the process ends, so the returned
  // reference stays valid. C++ runs this initialisation once even when several threads arrive
  // together.
  static const json catalog = [] {
    // Exercise keys of the app with the names their tiles carry; block, band and transfer
    // reading have no tile and use the titles of their pages.
    const std::pair<const char*, const char*> entries[] = {
        {"daily", "Günlük program"},
        {"eye", "Göz Egzersizleri"},
        {"schulte", "Sayı Tablosu"},
        {"visspan", "Görme Genişliği"},
        {"saccade", "Bakış Hızı Testi"},
        {"focusexp", "Odak Genişletme"},
        {"magnifier", "Kelime Büyüteci"},
        {"dualtask", "Kelimeyi Bul, Sayıyı Hatırla"},
        {"wordmemory", "Kelime Hafızası"},
        {"attblink", "Sayıları Hatırla"},
        {"motiondual", "Takip Et ve Hatırla"},
        {"changedetect", "Değişikliği Bul"},
        {"patternpiece", "Deseni Tamamla"},
        {"flanker", "Ortadaki Oku Bul"},
        {"symbolscan", "Sembol Tarama"},
        {"rsvp", "Blok Okuma"},
        {"band", "Bant Okuma"},
        {"transfer", "Bağımsız Okuma"},
        {"tacho", "Kelime Tanıma"},
        {"wordhunt", "Kelime Avcısı"},
        {"fixation", "Blok Okuma"},
        {"column", "Sütun Okuma"},
        {"pointer", "Rehberli Okuma"},
        {"rhythm", "Ritimli Okuma"},
        {"linescan", "Satır Tarama"},
        {"free", "Serbest Okuma"},
        {"regress", "Geri Atlama Önleme"},
        {"subvocal", "İç Sesi Azaltma"},
        {"ladder", "Hız Merdiveni"},
        {"phrasegroups", "Anlam Gruplarıyla Okuma"},
        {"cloze", "Eksik Harf"},
        {"compspeed", "Hız-Anlama Dengesi"},
    };
    json list = json::array();
    for (const auto& [code, label] : entries) list.push_back({{"code", code}, {"label", label}});
    return list;
  }();
  return catalog;
}

// The match is exact and case-sensitive: "rsvp" is known, "RSVP" is not.
bool is_known_activity(const std::string& code) {
  for (const json& e : homework_catalog()) if (e["code"] == code) return true;
  return false;
}

json assignment_json(const Assignment& a) {
  json out = {{"id", a.id},
              {"revision", a.revision},
              {"dueDate", a.due_date},
              {"mode", a.mode},
              {"activities", a.mode == "daily" ? json::array() : a.activities},
              {"completed", a.completed}};
  // Settings land beside the fixed fields and are written last, so a setting named like a fixed
  // field would replace it; the four names check_homework_settings admits do not collide.
  for (const auto& [k, v] : a.settings.items()) out[k] = v;
  return out;
}

// Stops at the first bad entry and returns its reason. An empty object passes, since a setting may
// be absent, and an unknown name is refused.
std::optional<std::string> check_homework_settings(const json& s) {
  static const std::set<std::string> block = {"standard", "reveal", "segmented"};
  static const std::set<std::string> tasks = {"count", "press", "dual"};
  static const std::set<int> durations = {90, 120, 180, 240, 360};
  for (const auto& [k, v] : s.items()) {
    if (k == "blockReadingMode") {
      // The type test must come first, because get throws on a value that is not a string.
      if (!v.is_string() || !block.contains(v.get<std::string>())) return "blok okuma türü standard, reveal veya segmented olmalı";
    } else if (k == "eyeTaskMode") {
      if (!v.is_string() || !tasks.contains(v.get<std::string>())) return "göz görevi count, press veya dual olmalı";
    } else if (k == "eyeDurationSeconds") {
      if (!v.is_number_integer() || !durations.contains(v.get<int>())) return "göz egzersizi süresi 90, 120, 180, 240 veya 360 saniye olmalı";
    } else if (k == "eyeBpm") {
      // 85 passes; 42 is in range but not a multiple of 5, and 85.0 is refused as a float.
      if (!v.is_number_integer() || v.get<int>() < 40 || v.get<int>() > 240 || v.get<int>() % 5 != 0) return "göz ritmi 40 ile 240 arasında 5'in katı olmalı";
    } else {
      return "bilinmeyen ayar: " + k;
    }
  }
  return std::nullopt;
}

}  // namespace okurova::service

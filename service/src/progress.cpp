/*
 * Validates uploaded training bundles, converts them to the stored form, and derives from the
 * stored ones what a device restores at sign-in. An upload goes through check_bundle first and
 * then to_stored, which relies on that check. The restore answer can be computed in two ways:
 * cloud_progress reads a complete, ordered list of bundles, while ProgressSummary takes bundles in
 * any order and keeps with its entries the position that decides which one stands. Both must give
 * the same JSON, so a change to the rules in one has to be made in the other.
 */
#include "progress.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "util.hpp"

namespace okurova::service {
using nlohmann::json;

namespace {

bool is_number(const json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

// Accepts a whole number written as a float, so 12 and 12.0 both pass while 12.5 does not.
bool is_whole(const json& v) {
  if (v.is_number_integer() || v.is_number_unsigned()) return true;
  if (!v.is_number_float()) return false;
  const double d = v.get<double>();
  return std::isfinite(d) && d == std::floor(d);
}

// Both ends belong to the range, and a value that is not a number is out of range instead of
// throwing.
bool in_range(const json& v, double lo, double hi) { return is_number(v) && v.get<double>() >= lo && v.get<double>() <= hi; }

// For optional measurements: a missing key and an explicit null both pass, and a value that is
// present must be a number from lo to hi.
bool nullable_range(const json& o, const char* key, double lo, double hi) {
  auto it = o.find(key);
  return it == o.end() || it->is_null() || in_range(*it, lo, hi);
}

bool iso(const json& v) { return v.is_string() && parse_iso_time(v.get_ref<const std::string&>()).has_value(); }

// Counts characters, not bytes, so a title of 300 Turkish letters fits a limit of 300 although it
// takes more bytes.
bool short_text(const json& v, std::size_t max_chars) {
  return v.is_string() && utf8_length(v.get_ref<const std::string&>()) <= max_chars;
}

const std::set<std::string> kKinds = {"main_30", "maintenance", "free_activity"};
const std::set<std::string> kContentTypes = {"olay_orgulu", "bilgi_temelli", "mixed", "not_applicable"};
// Modules whose programme readings open a text for free reading on every device.
const std::set<std::string> kUnlockModules = {"Bant Dorad",      "Blok Dorad",    "Pointer Dorad",
                                              "Sütun Dorad",     "Geri Atlama",   "İç Sesi Azaltma",
                                              "Hız Merdiveni",   "Satır Tarama",  "Ritim Dorad"};
const std::set<std::string> kBaselineModules = {"Manuel Ölçüm", "Manuel Olcum", "Seviye Testi"};

constexpr std::size_t kMaxActivities = 500;
// The app trims one activity's metrics to 22000 characters of JSON; Turkish letters take
// two bytes each, so the byte limit leaves room for that.
constexpr std::size_t kMaxMetricsBytes = 64 * 1024;

std::optional<BundleProblem> problem(std::string field, std::string reason) {
  return BundleProblem{std::move(field), std::move(reason)};
}

// Checks one entry of the activities array and returns the first fault found. The index becomes
// part of the field name, so i = 2 with a bad end time reports "activities[2].completedAt". Code,
// order, end time and metrics are required; start time, duration, counts and score may be missing
// or null.
std::optional<BundleProblem> check_activity(const json& a, std::size_t i) {
  const std::string at = "activities[" + std::to_string(i) + "]";
  if (!a.is_object()) return problem(at, "çalışma bir nesne olmalı");
  auto code = a.find("activityCode");
  if (code == a.end() || !code->is_string() || code->get_ref<const std::string&>().empty() || !short_text(*code, 80)) {
    return problem(at + ".activityCode", "çalışma kodu eksik veya çok uzun");
  }
  auto order = a.find("activityOrder");
  if (order == a.end() || !is_whole(*order) || !in_range(*order, 1, 100000)) return problem(at + ".activityOrder", "sıra numarası geçersiz");
  auto done = a.find("completedAt");
  if (done == a.end() || !iso(*done)) return problem(at + ".completedAt", "bitiş zamanı geçersiz");
  if (auto s = a.find("startedAt"); s != a.end() && !s->is_null() && !iso(*s)) return problem(at + ".startedAt", "başlangıç zamanı geçersiz");
  if (!nullable_range(a, "durationSeconds", 0, 43200)) return problem(at + ".durationSeconds", "süre geçersiz");
  if (!nullable_range(a, "correctCount", 0, 100000)) return problem(at + ".correctCount", "doğru sayısı geçersiz");
  if (!nullable_range(a, "incorrectCount", 0, 100000)) return problem(at + ".incorrectCount", "yanlış sayısı geçersiz");
  if (!nullable_range(a, "score", -100000, 100000)) return problem(at + ".score", "puan geçersiz");
  auto metrics = a.find("metrics");
  if (metrics == a.end() || !metrics->is_object()) return problem(at + ".metrics", "ölçümler bir nesne olmalı");
  if (metrics->dump().size() > kMaxMetricsBytes) return problem(at + ".metrics", "ölçümler çok büyük");
  return std::nullopt;
}

double number_or(const json& o, const char* key, double fallback) {
  auto it = o.find(key);
  return it != o.end() && is_number(*it) ? it->get<double>() : fallback;
}

// An empty string becomes null as well, which lets the readings rule below test for a usable title
// with is_string().
json text_or_null(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && it->is_string() && !it->get_ref<const std::string&>().empty() ? *it : json(nullptr);
}

// Returns the original JSON value, so an integer stays an integer in the answer instead of turning
// into 250.0.
json number_or_null(const json& o, const char* key) {
  auto it = o.find(key);
  return it != o.end() && is_number(*it) ? *it : json(nullptr);
}

}  // namespace

std::optional<int> normalize_comp(const json& v) {
  if (!is_number(v)) return std::nullopt;
  const double d = v.get<double>();
  // A share (0 to 1) or a percentage (above 1 up to 100); anything else is not a measurement.
  if (!std::isfinite(d) || d < 0 || d > 100) return std::nullopt;
  // Exactly 1 counts as a share, so it becomes 100 and not 1 percent. 0.85 gives 85 and 72.5
  // rounds up to 73. Rounding instead of cutting matters for shares too: 0.29 * 100 is slightly
  // below 29 in floating point and would otherwise end up as 28.
  return static_cast<int>(std::lround(d <= 1 ? d * 100 : d));
}

// Fields are tested in a fixed order and the first fault ends the check, so a bundle with several
// faults names just one. Later steps depend on earlier ones: the programme day range needs a known
// session kind, and to_stored needs the required fields to be there with the right type.
std::optional<BundleProblem> check_bundle(const json& b) {
  if (!b.is_object()) return problem("", "kayıt bir nesne olmalı");
  auto key = b.find("idempotencyKey");
  if (key == b.end() || !key->is_string() || key->get_ref<const std::string&>().empty() || !short_text(*key, 200)) {
    return problem("idempotencyKey", "kayıt anahtarı eksik veya çok uzun");
  }
  auto kind = b.find("sessionKind");
  if (kind == b.end() || !kind->is_string() || !kKinds.contains(kind->get<std::string>())) {
    return problem("sessionKind", "çalışma türü tanınmıyor");
  }
  auto status = b.find("status");
  // Comparing the JSON value directly also refuses a status that is not a string, since values of
  // different types are unequal.
  if (status == b.end() || *status != "completed") return problem("status", "yalnızca tamamlanan çalışmalar gönderilebilir");
  auto day = b.find("programDay");
  const std::string k = kind->get<std::string>();
  // Programme days belong to their kind; a free activity only names the day it came from,
  // and refusing it for an odd day would keep it in the device's queue for good.
  const double lo = k == "maintenance" ? 31 : 1, hi = k == "main_30" ? 30 : k == "maintenance" ? 60 : 1e6;
  if (day == b.end() || !is_whole(*day) || !in_range(*day, lo, hi)) return problem("programDay", "program günü bu çalışma türüne uymuyor");
  for (const char* field : {"startedAt", "completedAt"}) {
    auto t = b.find(field);
    if (t == b.end() || !iso(*t)) return problem(field, "zaman bilgisi geçersiz");
  }
  if (auto t = b.find("clientCreatedAt"); t != b.end() && !t->is_null() && !iso(*t)) return problem("clientCreatedAt", "zaman bilgisi geçersiz");
  // Required here, unlike the duration of a single activity: a missing or null value fails.
  if (auto d = b.find("durationSeconds"); d == b.end() || !in_range(*d, 0, 43200)) return problem("durationSeconds", "süre 0 ile 43200 saniye arasında olmalı");
  if (!nullable_range(b, "verifiedWpm", 0, 5000)) return problem("verifiedWpm", "okuma hızı geçersiz");
  if (!nullable_range(b, "readingPulseWpm", 0, 5000)) return problem("readingPulseWpm", "okuma hızı geçersiz");
  if (!nullable_range(b, "comprehensionPercent", 0, 100)) return problem("comprehensionPercent", "anlama yüzdesi 0 ile 100 arasında olmalı");
  auto ct = b.find("contentType");
  if (ct == b.end() || !ct->is_string() || !kContentTypes.contains(ct->get<std::string>())) return problem("contentType", "metin türü tanınmıyor");
  if (auto t = b.find("textId"); t != b.end() && !t->is_null() && !short_text(*t, 200)) return problem("textId", "metin kimliği geçersiz");
  if (auto t = b.find("textTitle"); t != b.end() && !t->is_null() && !short_text(*t, 300)) return problem("textTitle", "metin adı geçersiz");
  if (auto p = b.find("decisionPayload"); p != b.end() && !p->is_null() && !p->is_object()) return problem("decisionPayload", "karar bilgisi bir nesne olmalı");
  if (auto p = b.find("summaryPayload"); p == b.end() || !p->is_object()) return problem("summaryPayload", "özet bilgisi bir nesne olmalı");
  auto acts = b.find("activities");
  if (acts == b.end() || !acts->is_array() || acts->empty()) return problem("activities", "en az bir çalışma gerekli");
  if (acts->size() > kMaxActivities) return problem("activities", "çok fazla çalışma var");
  for (std::size_t i = 0; i < acts->size(); ++i) {
    if (auto p = check_activity((*acts)[i], i)) return p;
  }
  return std::nullopt;
}

// Expects a bundle that check_bundle accepted: at() throws on a missing key, and the conversions
// throw on a wrong type.
BundleIn to_stored(const json& b) {
  BundleIn s;
  s.idempotency_key = b.at("idempotencyKey").get<std::string>();
  s.session_kind = b.at("sessionKind").get<std::string>();
  // check_bundle lets a day through as 12 or as 12.0; reading a double and casting gives 12 for
  // both.
  s.program_day = static_cast<std::int64_t>(b.at("programDay").get<double>());
  s.completed_at = b.at("completedAt").get<std::string>();
  s.completed_ms = parse_iso_time(s.completed_at).value_or(0);
  const json& summary = b.at("summaryPayload");
  auto t = summary.find("timeOnly");
  // Only the JSON value true sets the flag; a missing key, 1 or the string "true" leaves it off.
  s.time_only = t != summary.end() && *t == true;
  // The dump is compact and sorts object keys, so two uploads with the same content give the same
  // text whatever their key order or spacing. Repo::store_bundles compares this text to tell a
  // plain resend from a change.
  s.body = b.dump();
  return s;
}

// Expects the bundles sorted by completion time and then key, as Repo::progress_bundles returns
// them: the last bundle read for a day stands, the first mention of a title fixes its position,
// and among baselines with equal times the one read later wins. Unsorted input could change all
// three.
json cloud_progress(const std::vector<StoredBundle>& bundles) {
  std::set<std::int64_t> main_days, maintenance_days;
  json titles = json::array();
  std::set<std::string> seen_titles;
  json baseline = nullptr;
  std::int64_t baseline_ms = -1;
  // A day uploaded more than once (a second device, a re-capture) counts once: its
  // latest upload stands for it.
  struct Day { json measurement; json readings = json::array(); };
  // Keyed by session kind and day, so the answer comes out in that order; "main_30" sorts before
  // "maintenance" because '_' has a lower byte value than 't'.
  std::map<std::pair<std::string, std::int64_t>, Day> days;

  auto add_title = [&](const json& t) {
    if (t.is_string() && !t.get_ref<const std::string&>().empty() && seen_titles.insert(t.get<std::string>()).second) titles.push_back(t);
  };

  for (const StoredBundle& sb : bundles) {
    // With exceptions turned off a broken body parses to a discarded value, which is not an
    // object, so the bundle is skipped and the rest still count.
    const json b = json::parse(sb.body, nullptr, false);
    if (!b.is_object()) continue;
    const bool programme = sb.session_kind == "main_30" || sb.session_kind == "maintenance";
    const json& acts = b.contains("activities") && b["activities"].is_array() ? b["activities"] : json::array();
    Day* day = nullptr;
    if (programme) {
      day = &days[{sb.session_kind, sb.program_day}];
      *day = Day{};
    }

    if (sb.session_kind == "main_30") main_days.insert(sb.program_day);
    if (sb.session_kind == "maintenance") maintenance_days.insert(sb.program_day);

    if (programme) {
      add_title(b.value("textTitle", json(nullptr)));
      const json comp = number_or_null(b, "comprehensionPercent");
      const json pulse = number_or_null(b, "readingPulseWpm"), verified = number_or_null(b, "verifiedWpm");
      if (!comp.is_null() && (!pulse.is_null() || !verified.is_null())) {
        day->measurement = json{{"id", sb.idempotency_key},
                                {"sessionKind", sb.session_kind},
                                {"readingPulseWpm", pulse},
                                {"verifiedWpm", verified},
                                {"comprehensionPercent", comp},
                                {"programDay", sb.program_day},
                                {"completedAt", b.value("completedAt", "")},
                                {"textTitle", text_or_null(b, "textTitle")}};
      }
    }

    for (const json& a : acts) {
      if (!a.is_object() || !a.contains("metrics") || !a["metrics"].is_object()) continue;
      const json& m = a["metrics"];
      // value() with a string default throws when the key holds another type, so the type is
      // tested first through a JSON default.
      const std::string module = m.value("module", json("")).is_string() ? m.value("module", "") : "";
      const double wpm = number_or(m, "wpm", 0);
      // "comp" is preferred, and "comprehension" is read when "comp" is missing or null. A "comp"
      // that is present but unusable, such as 140, does not fall back.
      auto comp = normalize_comp(m.contains("comp") && !m["comp"].is_null() ? m["comp"] : m.value("comprehension", json(nullptr)));
      const std::string done_at = a.value("completedAt", json("")).is_string() ? a.value("completedAt", "") : "";
      if (programme) {
        add_title(m.value("title", json(nullptr)));
        const std::string role = m.value("assessmentRole", json("")).is_string() ? m.value("assessmentRole", "") : "";
        // Missing flags do not exclude a reading: manual and invalidReading count as false,
        // accepted as true. The threshold applies to the rounded percent, so 69.5 becomes 70 and
        // counts while 69.4 becomes 69 and does not.
        const bool counts = kUnlockModules.contains(module) && m.value("manual", json(false)) != true &&
                            m.value("invalidReading", json(false)) != true && m.value("accepted", json(true)) != false &&
                            role != "pulse" && role != "validation" && wpm > 0 && comp && *comp >= 70 &&
                            text_or_null(m, "title").is_string();
        if (counts) {
          day->readings.push_back({{"id", sb.idempotency_key + ":" + std::to_string(a.value("activityOrder", 0))},
                              {"module", module},
                              {"programDay", sb.program_day},
                              {"title", m["title"]},
                              {"wpm", m["wpm"]},
                              {"comprehensionPercent", *comp},
                              {"completedAt", done_at},
                              {"dailyStepId", text_or_null(m, "dailyStepId")}});
        }
      } else if (kBaselineModules.contains(module) && wpm > 0 && comp) {
        // An end time that cannot be read falls back to the bundle's own completion time, so the
        // baseline still has a place in time.
        const std::int64_t ms = parse_iso_time(done_at).value_or(sb.completed_ms);
        if (ms >= baseline_ms) {  // the latest baseline wins
          baseline_ms = ms;
          baseline = {{"wpm", m["wpm"]}, {"comprehensionPercent", *comp}, {"completedAt", done_at},
                      {"textTitle", text_or_null(m, "title")}};
        }
      }
    }
  }
  json measurements = json::array(), readings = json::array();
  for (auto& [key, d] : days) {
    if (!d.measurement.is_null()) measurements.push_back(std::move(d.measurement));
    for (json& r : d.readings) readings.push_back(std::move(r));
  }
  return {{"completedMainDays", main_days},
          {"completedMaintenanceDays", maintenance_days},
          {"workedTextTitles", titles},
          {"baselineMeasurement", baseline},
          {"readingMeasurements", measurements},
          {"completedReadingActivities", readings}};
}

// Ties on time are settled by key: for the same millisecond, key "b" replaces "a". Equal places
// leave the old entry, so adding the same bundle twice changes nothing.
bool ProgressSummary::replaces(const Day& newer, const Day& old) {
  return std::tie(old.ms, old.key) < std::tie(newer.ms, newer.key);  // the day's latest upload stands
}
// The reverse of a day: the smallest place wins, because a title is listed where it first occurs.
bool ProgressSummary::replaces(const Place& title_at, const Place& old) { return title_at < old; }
bool ProgressSummary::replaces(const Baseline& newer, const Baseline& old) {
  return std::tie(old.ms, old.at) < std::tie(newer.ms, newer.at);  // the last of the latest
}

ProgressSummary ProgressSummary::of(const std::vector<StoredBundle>& bundles) {
  ProgressSummary s;
  for (const StoredBundle& sb : bundles) s.add(sb);
  return s;
}

// Both sides keep the winner under a strict order of places, so summaries may be merged in any
// order with the same result. try_emplace inserts a missing entry and otherwise hands back the
// present one, which gives way if replaces says so.
void ProgressSummary::merge(const ProgressSummary& o) {
  for (const auto& [k, d] : o.days) {
    auto [it, fresh] = days.try_emplace(k, d);
    if (!fresh && replaces(d, it->second)) it->second = d;
  }
  for (const auto& [t, at] : o.titles) {
    auto [it, fresh] = titles.try_emplace(t, at);
    if (!fresh && replaces(at, it->second)) it->second = at;
  }
  if (o.baseline && (!baseline || replaces(*o.baseline, *baseline))) baseline = o.baseline;
}

// Builds a summary of this one bundle and merges it, so a single bundle follows the same rules as
// a batch. sb supplies kind, day, time and key; the body supplies the rest. A body passed in
// already parsed must match sb.body and stay alive during the call.
void ProgressSummary::add(const StoredBundle& sb, const json* parsed) {
  json own;
  if (!parsed) {
    own = json::parse(sb.body, nullptr, false);
    parsed = &own;
  }
  const json& b = *parsed;
  if (!b.is_object()) return;
  const bool programme = sb.session_kind == "main_30" || sb.session_kind == "maintenance";
  static const json kNoActivities = json::array();
  const json& acts = b.contains("activities") && b["activities"].is_array() ? b["activities"] : kNoActivities;
  ProgressSummary one;
  auto add_title = [&](const json& t, std::int64_t sub) {
    if (!t.is_string() || t.get_ref<const std::string&>().empty()) return;
    one.titles.try_emplace(t.get<std::string>(), Place{sb.completed_ms, sb.idempotency_key, sub});
  };

  // Created even if nothing fills it: an empty day still has to replace an older upload of the
  // same day and mark the day as done.
  Day day{sb.completed_ms, sb.idempotency_key, nullptr, json::array()};
  if (programme) {
    add_title(b.value("textTitle", json(nullptr)), 0);
    const json comp = number_or_null(b, "comprehensionPercent");
    const json pulse = number_or_null(b, "readingPulseWpm"), verified = number_or_null(b, "verifiedWpm");
    if (!comp.is_null() && (!pulse.is_null() || !verified.is_null())) {
      day.measurement = json{{"id", sb.idempotency_key},
                             {"sessionKind", sb.session_kind},
                             {"readingPulseWpm", pulse},
                             {"verifiedWpm", verified},
                             {"comprehensionPercent", comp},
                             {"programDay", sb.program_day},
                             {"completedAt", b.value("completedAt", "")},
                             {"textTitle", text_or_null(b, "textTitle")}};
    }
  }
  for (std::size_t i = 0; i < acts.size(); ++i) {
    const json& a = acts[i];
    if (!a.is_object() || !a.contains("metrics") || !a["metrics"].is_object()) continue;
    const json& m = a["metrics"];
    const std::string module = m.value("module", json("")).is_string() ? m.value("module", "") : "";
    const double wpm = number_or(m, "wpm", 0);
    auto comp = normalize_comp(m.contains("comp") && !m["comp"].is_null() ? m["comp"] : m.value("comprehension", json(nullptr)));
    const std::string done_at = a.value("completedAt", json("")).is_string() ? a.value("completedAt", "") : "";
    if (programme) {
      // Position 0 belongs to the bundle's own title, so activity i takes i + 1. Sorting by these
      // numbers restores the order in which cloud_progress meets the titles.
      add_title(m.value("title", json(nullptr)), static_cast<std::int64_t>(i) + 1);
      const std::string role = m.value("assessmentRole", json("")).is_string() ? m.value("assessmentRole", "") : "";
      const bool counts = kUnlockModules.contains(module) && m.value("manual", json(false)) != true &&
                          m.value("invalidReading", json(false)) != true && m.value("accepted", json(true)) != false &&
                          role != "pulse" && role != "validation" && wpm > 0 && comp && *comp >= 70 &&
                          text_or_null(m, "title").is_string();
      if (counts) {
        day.readings.push_back({{"id", sb.idempotency_key + ":" + std::to_string(a.value("activityOrder", 0))},
                                {"module", module},
                                {"programDay", sb.program_day},
                                {"title", m["title"]},
                                {"wpm", m["wpm"]},
                                {"comprehensionPercent", *comp},
                                {"completedAt", done_at},
                                {"dailyStepId", text_or_null(m, "dailyStepId")}});
      }
    } else if (kBaselineModules.contains(module) && wpm > 0 && comp) {
      const std::int64_t ms = parse_iso_time(done_at).value_or(sb.completed_ms);
      // The full reading starts from -1: an earlier time never becomes the baseline.
      Baseline candidate{ms, {sb.completed_ms, sb.idempotency_key, static_cast<std::int64_t>(i)},
                         json{{"wpm", m["wpm"]}, {"comprehensionPercent", *comp}, {"completedAt", done_at},
                              {"textTitle", text_or_null(m, "title")}}};
      // Within a bundle the activity's index settles equal times, so activity 3 replaces activity
      // 1 at the same millisecond, like the >= in cloud_progress.
      if (ms >= -1 && (!one.baseline || replaces(candidate, *one.baseline))) one.baseline = std::move(candidate);
    }
  }
  // Placed after the loop because the readings are collected there and day is moved from here.
  if (programme) one.days.emplace(std::pair{sb.session_kind, sb.program_day}, std::move(day));
  merge(one);
}

json ProgressSummary::answer() const {
  std::vector<std::pair<Place, const std::string*>> order;
  for (const auto& [title, at] : titles) order.emplace_back(at, &title);
  // The titles map is sorted by name, while the answer lists titles by first occurrence, so they
  // are ordered again by place.
  std::sort(order.begin(), order.end());
  json worked = json::array();
  for (const auto& [at, title] : order) worked.push_back(*title);
  // Every programme bundle stands for its day, so the days done are the days held.
  std::set<std::int64_t> main_days, maintenance_days;
  json measurements = json::array(), readings = json::array();
  for (const auto& [key, d] : days) {
    (key.first == "main_30" ? main_days : maintenance_days).insert(key.second);
    if (!d.measurement.is_null()) measurements.push_back(d.measurement);
    for (const json& r : d.readings) readings.push_back(r);
  }
  return {{"completedMainDays", main_days},
          {"completedMaintenanceDays", maintenance_days},
          {"workedTextTitles", worked},
          {"baselineMeasurement", baseline ? baseline->value : json(nullptr)},
          {"readingMeasurements", measurements},
          {"completedReadingActivities", readings}};
}

}  // namespace okurova::service

/*
 * Runs administration commands against the service database for students, homework, progress
 * reports and, through run_teacher_admin, teachers. run_admin splits the arguments into words and
 * options, opens a pool of one connection and passes a Repo to the code for the first word. The
 * handlers here consume the options they know with take, then call done, so a leftover option
 * stops the command before anything is written. Bad input travels as UsageError to run_admin,
 * which prints the usage text and returns 2; other standard exceptions give 1.
 */
#include "admin.hpp"

#include <termios.h>
#include <unistd.h>

#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

#include "auth.hpp"
#include "homework.hpp"
#include "progress.hpp"
#include "repo.hpp"
#include "server.hpp"
#include "teacher.hpp"
#include "util.hpp"

namespace okurova::service {
using nlohmann::json;

namespace {

// Marks input the operator can correct. It derives from runtime_error, so run_admin must catch it
// ahead of std::exception, or the usage text and exit code 2 would be lost.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const char* kUsage = R"(Kullanım:
  okurova-service admin student add --name "Ad Soyad" --grade 4-5|6-7|8|4..8 [--initial-wpm N] [--target-wpm N] [--training-cap N]
  okurova-service admin student list
  okurova-service admin student set-pin ÖĞRENCİ
  okurova-service admin student set ÖĞRENCİ [--grade …] [--initial-wpm N|none] [--target-wpm N|none] [--training-cap N|none]
  okurova-service admin homework set --student ÖĞRENCİ --date YYYY-AA-GG (--daily | --activities kod,kod…)
        [--block-reading-mode standard|reveal|segmented] [--eye-duration 90|120|180|240|360]
        [--eye-task-mode count|press|dual] [--eye-bpm 40..240]
  okurova-service admin homework list [--student ÖĞRENCİ]
  okurova-service admin homework remove ÖDEV-KİMLİĞİ
  okurova-service admin progress ÖĞRENCİ [--json]
  okurova-service admin teacher add --name "Ad Soyad" [--owns-unassigned]
  okurova-service admin teacher list
  okurova-service admin teacher set-password ÖĞRETMEN
  okurova-service admin teacher remove ÖĞRETMEN
  okurova-service admin teacher assign ÖĞRETMEN (--student ÖĞRENCİ | --unassigned)
ÖĞRENCİ, ÖĞRETMEN: kimlik veya ad soyad. Şifre her zaman standart girdiden okunur.
)";

// Splits "--key value" pairs from positional words.
struct Args {
  std::vector<std::string> words;
  // A repeated option keeps its last value, because each assignment replaces the one before.
  std::map<std::string, std::string> opts;
  explicit Args(const std::vector<std::string>& a) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      // This option has no value of its own, so "1" is stored to make take return something
      // non-empty.
      if (a[i] == "--daily") { opts["--daily"] = "1"; continue; }
      // Kept among the words for flag to remove. A command that does not ask for it sees one word
      // too many, and done does not notice it.
      if (a[i] == "--json") { words.push_back(a[i]); continue; }
      if (a[i].starts_with("--")) {
        if (i + 1 >= a.size()) throw UsageError(a[i] + " için bir değer gerekli");
        opts[a[i]] = a[i + 1];
        ++i;
      } else {
        words.push_back(a[i]);
      }
    }
  }
  // Erases the option while reading it, which is how done can tell unknown options from used ones.
  // A missing option and an empty value both return an empty string, so callers treat them alike
  // as not given.
  std::string take(const std::string& k) {
    auto it = opts.find(k);
    if (it == opts.end()) return {};
    std::string v = it->second;
    opts.erase(it);
    return v;
  }
  bool flag(const std::string& k) {
    for (auto it = words.begin(); it != words.end(); ++it) {
      if (*it == k) {
        words.erase(it);
        return true;
      }
    }
    return false;
  }
  // Must run after the last take and before the first write. The map is sorted, so the leftover
  // named in the message is the first in text order, not the first typed.
  void done() {
    if (!opts.empty()) throw UsageError("bilinmeyen seçenek: " + opts.begin()->first);
  }
};

// "none" gives an empty optional, which clears the value. The whole text must be a number: "250"
// gives 250, while "250x" stops after 3 of 4 characters and is refused. Exceptions from stoll for
// non-numeric or overflowing text end in the same UsageError as a value outside 1 to 2000.
std::optional<std::int64_t> speed(const std::string& v, const char* what) {
  if (v == "none") return std::nullopt;
  try {
    std::size_t used = 0;
    const long long n = std::stoll(v, &used);
    if (used == v.size() && n >= 1 && n <= 2000) return n;
  } catch (...) {
  }
  throw UsageError(std::string(what) + " 1 ile 2000 arasında bir sayı veya none olmalı");
}

// Sets band and level together so they cannot disagree. A band takes its lowest level, so "6-7"
// gives level 6, while the single grade "7" gives level 7 and band "6-7".
void set_grade(Student& s, const std::string& g) {
  if (g == "4-5" || g == "6-7" || g == "8") {
    s.grade_band = g;
    s.grade_level = g == "4-5" ? 4 : g == "6-7" ? 6 : 8;
  } else if (g.size() == 1 && g[0] >= '4' && g[0] <= '8') {
    s.grade_level = g[0] - '0';
    s.grade_band = s.grade_level <= 5 ? "4-5" : s.grade_level <= 7 ? "6-7" : "8";
  } else {
    throw UsageError("--grade 4-5, 6-7, 8 veya 4 ile 8 arasında bir sınıf olmalı");
  }
}

// Reads one line from standard input. The prompt and echo handling apply only on a terminal, so a
// piped PIN works without them, and the prompt goes to standard error to keep standard output for
// results.
std::string read_pin() {
  const bool tty = isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    std::cerr << "Öğrenci şifresi (4–6 rakam): " << std::flush;
    tcgetattr(STDIN_FILENO, &old);
    // Echo is switched off on a copy, so old still holds the settings to restore.
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string pin;
  std::getline(std::cin, pin);
  // The terminal is restored before the PIN is checked, because the check can throw and would
  // leave the shell without echo.
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    // The Enter key was not echoed either, so the line is ended here.
    std::cerr << "\n";
  }
  while (!pin.empty() && (pin.back() == '\r' || pin.back() == ' ')) pin.pop_back();
  if (!is_valid_pin(pin)) throw UsageError("Öğrenci şifresi 4–6 rakamdan oluşmalıdır.");
  return pin;
}

// The id is tried first, so a text that matches one student's id and another's name selects the
// id. The name goes through name_key before the lookup.
Student find_student(Repo& repo, const std::string& who) {
  if (auto s = repo.student_by_id(who)) return *s;
  if (auto s = repo.student_by_name_key(name_key(who))) return *s;
  throw UsageError("öğrenci bulunamadı: " + who);
}

void print_student(const Student& s) {
  auto n = [](const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : std::string("—"); };
  std::cout << s.id << "\t" << s.full_name << "\t" << s.grade_band << " (" << s.grade_level << ". sınıf)"
            << "\tilk " << n(s.initial_wpm) << " · hedef " << n(s.target_wpm) << " · üst sınır " << n(s.training_wpm_cap)
            << " KDK\n";
}

int student_cmd(Repo& repo, Args& a) {
  if (a.words.size() < 2) throw UsageError("eksik komut");
  const std::string& cmd = a.words[1];
  const std::int64_t now = now_ms();
  if (cmd == "add") {
    Student s;
    s.full_name = collapse_spaces(a.take("--name"));
    if (utf8_length(s.full_name) < 2 || utf8_length(s.full_name) > 120) throw UsageError("--name ile öğrencinin ad ve soyadını verin");
    const std::string grade = a.take("--grade");
    if (grade.empty()) throw UsageError("--grade gerekli");
    set_grade(s, grade);
    // An omitted speed leaves the optional of the new student empty, the same result as "none".
    if (auto v = a.take("--initial-wpm"); !v.empty()) s.initial_wpm = speed(v, "--initial-wpm");
    if (auto v = a.take("--target-wpm"); !v.empty()) s.target_wpm = speed(v, "--target-wpm");
    if (auto v = a.take("--training-cap"); !v.empty()) s.training_wpm_cap = speed(v, "--training-cap");
    a.done();
    s.id = random_id("stu_");
    // The PIN is asked for only after every option has passed its check, so a mistyped command
    // fails without a prompt.
    s.pin_hash = hash_pin(read_pin());
    try {
      // The returned student replaces s and is the one printed. A name conflict becomes a
      // UsageError and so exits with 2 instead of 1.
      s = repo.add_student(s, now);
    } catch (const ConflictError&) {
      throw UsageError("bu adla bir öğrenci zaten var: " + s.full_name);
    }
    std::cout << "Öğrenci eklendi: ";
    print_student(s);
    return 0;
  }
  if (cmd == "list") {
    a.done();
    for (const Student& s : repo.students()) print_student(s);
    return 0;
  }
  if (cmd == "set-pin") {
    if (a.words.size() != 3) throw UsageError("set-pin için bir öğrenci verin");
    a.done();
    // The lookup comes before read_pin, so an unknown student is reported without asking for a
    // PIN.
    const Student s = find_student(repo, a.words[2]);
    repo.set_pin(s.id, hash_pin(read_pin()), now, true);
    std::cout << "Şifre değişti; " << s.full_name << " bütün cihazlarda yeniden giriş yapacak.\n";
    return 0;
  }
  if (cmd == "set") {
    if (a.words.size() != 3) throw UsageError("set için bir öğrenci verin");
    // Starts from the stored student and overwrites only what was given: an omitted option keeps
    // its value, while "none" clears a speed. The changes stay in this copy until update_targets.
    Student s = find_student(repo, a.words[2]);
    if (auto v = a.take("--grade"); !v.empty()) set_grade(s, v);
    if (auto v = a.take("--initial-wpm"); !v.empty()) s.initial_wpm = speed(v, "--initial-wpm");
    if (auto v = a.take("--target-wpm"); !v.empty()) s.target_wpm = speed(v, "--target-wpm");
    if (auto v = a.take("--training-cap"); !v.empty()) s.training_wpm_cap = speed(v, "--training-cap");
    a.done();
    repo.update_targets(s, now);
    // Reads the student back, so the line printed comes from the database and not from the edited
    // copy.
    print_student(*repo.student_by_id(s.id));
    return 0;
  }
  throw UsageError("bilinmeyen komut: student " + cmd);
}

void print_assignment(const Assignment& h, const std::string& name) {
  std::cout << h.id << "\t" << name << "\t" << h.due_date << "\tsürüm " << h.revision << "\t"
            << (h.mode == "daily" ? std::string("daily") : h.activities.dump()) << "\tayarlar " << h.settings.dump()
            << "\ttamamlanan " << json(h.completed).dump() << "\n";
}

int homework_cmd(Repo& repo, Args& a) {
  if (a.words.size() < 2) throw UsageError("eksik komut");
  const std::string& cmd = a.words[1];
  if (cmd == "set") {
    const std::string who = a.take("--student"), date = a.take("--date");
    if (who.empty() || !is_valid_day(date)) throw UsageError("--student ve YYYY-AA-GG biçiminde --date gerekli");
    const Student s = find_student(repo, who);
    const bool daily = !a.take("--daily").empty();
    const std::string acts = a.take("--activities");
    // Exactly one of the two is required. With both given this compares true with true, and with
    // neither false with false, so both cases are refused.
    if (daily == !acts.empty()) throw UsageError("ya --daily ya da --activities verin");
    json list = json::array();
    // Cuts the text at commas: "a,b" yields "a" and "b", and then start passes the size and ends
    // the loop. Using <= means a trailing comma still sends an empty code to the check below. With
    // --daily the loop does not run.
    for (std::size_t start = 0; !daily && start <= acts.size();) {
      std::size_t end = acts.find(',', start);
      if (end == std::string::npos) end = acts.size();
      const std::string code = acts.substr(start, end - start);
      // "daily" is refused inside a list because print_progress uses it as the one code of an
      // assignment in daily mode.
      if (code == "daily" || !is_known_activity(code)) throw UsageError("bilinmeyen çalışma kodu: " + code);
      // Repeats are dropped at their second appearance, so "a,b,a" becomes a, b. print_progress
      // counts the list entries, and a repeat would inflate its total.
      if (std::find(list.begin(), list.end(), json(code)) == list.end()) list.push_back(code);
      start = end + 1;
    }
    json settings = json::object();
    // Only a text that is a number to its last character becomes one: "120" turns into 120, while
    // "120s" stays a string. It does not throw for bad text but leaves the verdict to
    // check_homework_settings.
    auto as_int = [](const std::string& v) -> json {
      try {
        std::size_t used = 0;
        const int n = std::stoi(v, &used);
        if (used == v.size()) return n;
      } catch (...) {
      }
      return v;
    };
    // Only the options given create a key, so an omitted setting is absent from the object and not
    // stored as null or empty.
    if (auto v = a.take("--block-reading-mode"); !v.empty()) settings["blockReadingMode"] = v;
    if (auto v = a.take("--eye-duration"); !v.empty()) settings["eyeDurationSeconds"] = as_int(v);
    if (auto v = a.take("--eye-task-mode"); !v.empty()) settings["eyeTaskMode"] = v;
    if (auto v = a.take("--eye-bpm"); !v.empty()) settings["eyeBpm"] = as_int(v);
    a.done();
    // The check returns a reason when it objects and must pass before set_assignment writes
    // anything.
    if (auto why = check_homework_settings(settings)) throw UsageError(*why);
    const Assignment h = repo.set_assignment(s.id, date, daily ? "daily" : "list", daily ? json::array() : list, settings, now_ms());
    print_assignment(h, s.full_name);
    return 0;
  }
  if (cmd == "list") {
    const std::string who = a.take("--student");
    a.done();
    std::vector<Student> students;
    if (who.empty()) students = repo.students();
    else students.push_back(find_student(repo, who));
    for (const Student& s : students) {
      for (const Assignment& h : repo.assignments(s.id, "0000-00-00")) print_assignment(h, s.full_name);
    }
    return 0;
  }
  if (cmd == "remove") {
    if (a.words.size() != 3) throw UsageError("remove için bir ödev kimliği verin");
    a.done();
    if (!repo.remove_assignment(a.words[2])) throw UsageError("ödev bulunamadı: " + a.words[2]);
    std::cout << "Ödev silindi.\n";
    return 0;
  }
  throw UsageError("bilinmeyen komut: homework " + cmd);
}


// A number as people write it: no decimals for whole values.
std::string figure(const json& v) {
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number()) {
    const double d = v.get<double>();
    if (d == static_cast<double>(static_cast<std::int64_t>(d))) return std::to_string(static_cast<std::int64_t>(d));
    std::ostringstream out;
    // One decimal is kept for fractions: 87.26 prints as 87.3, while 250.0 has already left above
    // as 250.
    out << std::fixed << std::setprecision(1) << d;
    return out.str();
  }
  // Null, text and other non-numbers show as a dash, so a report line can be printed with a value
  // missing.
  return "—";
}

// "2026-05-02T…" as the Turkish short date of that day in Istanbul.
std::string short_day(const json& iso) {
  if (!iso.is_string()) return "";
  const auto ms = parse_iso_time(iso.get<std::string>());
  // Callers leave the date out when they get an empty string.
  if (!ms) return "";
  const std::string d = istanbul_day(*ms);
  // The day has the form YYYY-MM-DD, so 2026-05-02 is cut at 8, 5 and 0 and gives 02.05.2026.
  return d.substr(8, 2) + "." + d.substr(5, 2) + "." + d.substr(0, 4);
}

// An array of 1, 2 and 5 becomes "1, 2, 5"; an empty array or a value that is no array becomes
// "yok".
std::string day_list(const json& days) {
  if (!days.is_array() || days.empty()) return "yok";
  std::string out;
  for (const json& d : days) out += (out.empty() ? "" : ", ") + figure(d);
  return out;
}

void print_progress(const Student& s, std::int64_t bundles, const json& cloud, const std::vector<Assignment>& homework) {
  std::cout << "Öğrenci: " << s.full_name << " (" << s.id << ") · " << s.grade_band << " (" << s.grade_level << ". sınıf)\n";
  std::cout << "Gönderilen kayıt: " << bundles << "\n";
  // cloud is const, so these bracket lookups add nothing and need the key to exist. Fields read
  // with value, such as completedAt and textTitle, may be absent.
  const json& main_days = cloud["completedMainDays"];
  const json& upkeep = cloud["completedMaintenanceDays"];
  std::cout << "Ana program: " << main_days.size() << " / 30 gün tamamlandı (" << day_list(main_days) << ")\n";
  std::cout << "Bakım programı: " << upkeep.size() << " gün tamamlandı (" << day_list(upkeep) << ")\n";
  const json& base = cloud["baselineMeasurement"];
  if (base.is_object()) {
    std::cout << "Başlangıç ölçümü: " << figure(base["wpm"]) << " KDK · %" << figure(base["comprehensionPercent"]) << " anlama";
    const std::string when = short_day(base.value("completedAt", json(nullptr)));
    if (!when.empty()) std::cout << " · " << when;
    if (base.value("textTitle", json(nullptr)).is_string()) std::cout << " · " << base["textTitle"].get<std::string>();
    std::cout << "\n";
  } else {
    std::cout << "Başlangıç ölçümü: yok\n";
  }
  // Points into cloud instead of copying, so it stays valid as long as cloud does. Null means no
  // verified measurement was found.
  const json* last = nullptr;
  for (const json& m : cloud["readingMeasurements"]) {
    if (!m.is_object() || !m["verifiedWpm"].is_number()) continue;
    // Times are compared as text, which follows time order while the stamps share one ISO format.
    // On a tie, >= lets the later array entry win.
    if (!last || m.value("completedAt", "") >= last->value("completedAt", "")) last = &m;
  }
  if (last) {
    std::cout << "Son doğrulanmış hız: " << figure((*last)["verifiedWpm"]) << " KDK · %" << figure((*last)["comprehensionPercent"])
              << " anlama · " << figure((*last)["programDay"]) << ". gün";
    const std::string when = short_day(last->value("completedAt", json(nullptr)));
    if (!when.empty()) std::cout << " · " << when;
    std::cout << "\n";
  } else {
    std::cout << "Son doğrulanmış hız: yok\n";
  }
  std::size_t codes = 0, done = 0;
  for (const Assignment& h : homework) {
    // A daily assignment counts as one piece of work, a list as one per code. A finished daily one
    // plus a list of three with two done gives 4 and 3.
    const std::size_t n = h.mode == "daily" ? 1 : h.activities.size();
    codes += n;
    // Capped at n, so one assignment cannot add more finished work than it contains.
    done += std::min(n, h.completed.size());
  }
  if (homework.empty()) {
    std::cout << "Ödevler: verilmiş ödev yok\n";
    return;
  }
  std::cout << "Ödevler: " << homework.size() << " ödevde " << codes << " çalışmanın " << done << " tanesi tamamlandı\n";
  for (const Assignment& h : homework) {
    std::cout << "  " << h.due_date << " (sürüm " << h.revision << "):";
    // Turns daily mode into a list of one code, so the loop below serves both modes.
    const json list = h.mode == "daily" ? json::array({"daily"}) : h.activities;
    for (const json& c : list) {
      const std::string code = c.is_string() ? c.get<std::string>() : c.dump();
      const bool ok = std::find(h.completed.begin(), h.completed.end(), code) != h.completed.end();
      std::cout << " " << code << (ok ? " ✓" : " —");
    }
    std::cout << "\n";
  }
}

}  // namespace

int run_admin(const Config& config, std::vector<std::string> args) {
  try {
    // Handled before Args is built because teacher options such as --unassigned stand alone, and
    // Args would demand a value after them.
    if (!args.empty() && args[0] == "teacher") {
      auto pool = open_pool(config, 1);
      // Repo works on the connection taken from the pool. Locals are destroyed in reverse order,
      // so this order of declaration lets the connection go before its pool.
      auto db = pool->acquire();
      Repo repo(*db);
      const int rc = run_teacher_admin(repo, {args.begin() + 1, args.end()});
      // run_teacher_admin reports bad usage by returning 2, so the usage text is added here.
      if (rc == 2) std::cerr << "\n" << kUsage;
      return rc;
    }
    Args a(args);
    // Answered before the database is opened, so help works without one. No words at all counts as
    // a mistake and returns 2; an explicit help returns 0.
    if (a.words.empty() || a.words[0] == "help") {
      std::cout << kUsage;
      return a.words.empty() ? 2 : 0;
    }
    auto pool = open_pool(config, 1);
    auto db = pool->acquire();
    Repo repo(*db);
    if (a.words[0] == "student") return student_cmd(repo, a);
    if (a.words[0] == "homework") return homework_cmd(repo, a);
    if (a.words[0] == "progress") {
      // Must come before the word count: "progress X --json" holds three words until flag removes
      // the last one.
      const bool raw = a.flag("--json");
      if (a.words.size() != 2) throw UsageError("progress için bir öğrenci verin");
      a.done();
      const Student s = find_student(repo, a.words[1]);
      const json cloud = cloud_progress(repo.progress_bundles(s.id));
      if (raw) {
        json out = {{"student", s.profile()}, {"bundles", repo.bundle_count(s.id)}, {"cloudProgress", cloud}};
        std::cout << out.dump(2) << "\n";
      } else {
        print_progress(s, repo.bundle_count(s.id), cloud, repo.assignments(s.id, "0000-00-00"));
      }
      return 0;
    }
    throw UsageError("bilinmeyen komut: " + a.words[0]);
  } catch (const UsageError& e) {
    std::cerr << "okurova-service admin: " << e.what() << "\n\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "okurova-service admin: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace okurova::service

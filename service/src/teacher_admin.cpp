// `admin teacher …`: teacher accounts from the command line. The password is read from
// standard input only, so it never shows in a process list or a shell history.
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "auth.hpp"
#include "repo.hpp"
#include "teacher.hpp"
#include "teacher_store.hpp"
#include "util.hpp"

namespace okurova::service {

namespace {

// Marks a mistake in how the command was called or in what it was given. run_teacher_admin catches
// this type alone, prints its text and returns 2; other exceptions pass on to its caller.
struct Usage : std::runtime_error {
  using std::runtime_error::runtime_error;
};

constexpr std::size_t kMinPassword = 10;

// Prompts and hides typing only on a terminal; piped input is read as one line without either. The
// prompt goes to standard error, so standard output carries just the command's result.
std::string read_password() {
  const bool tty = isatty(STDIN_FILENO);
  termios old{};
  if (tty) {
    std::cerr << "Öğretmen şifresi (en az 10 karakter): " << std::flush;
    tcgetattr(STDIN_FILENO, &old);
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (tty) {
    // Echo comes back before the length check, because a throw from there would leave the terminal
    // hiding what is typed next.
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::cerr << "\n";
  }
  while (!password.empty() && (password.back() == '\r' || password.back() == '\n')) password.pop_back();
  // End of input without a line leaves the string empty, so it is refused here too, as too short.
  if (utf8_length(password) < kMinPassword || password.size() > 200 || password.find('\0') != std::string::npos) {
    throw Usage("Öğretmen şifresi en az 10, en çok 200 karakter olmalı.");
  }
  return password;
}

// An id match wins over a name. The name goes through name_key first, the form in which the store
// keeps and compares names.
Teacher find_teacher(TeacherStore& store, const std::string& who) {
  if (auto t = store.teacher_by_id(who)) return *t;
  if (auto t = store.teacher_by_name_key(name_key(who))) return *t;
  throw Usage("öğretmen bulunamadı: " + who);
}

Student find_student(Repo& repo, const std::string& who) {
  if (auto s = repo.student_by_id(who)) return *s;
  if (auto s = repo.student_by_name_key(name_key(who))) return *s;
  throw Usage("öğrenci bulunamadı: " + who);
}

// "--key value" options and the words around them.
struct Parsed {
  std::vector<std::string> words;
  std::vector<std::pair<std::string, std::string>> opts;
  std::vector<std::string> flags;
  // Removes the option it returns, so done() can report whatever no command asked for. Only the
  // first match goes: for "--name A --name B" this gives A, and done() then rejects the second
  // --name. A missing option gives an empty string, the same as an empty value.
  std::string take(const std::string& k) {
    for (auto it = opts.begin(); it != opts.end(); ++it) {
      if (it->first == k) {
        std::string v = it->second;
        opts.erase(it);
        return v;
      }
    }
    return {};
  }
  bool flag(const std::string& k) {
    auto it = std::find(flags.begin(), flags.end(), k);
    if (it == flags.end()) return false;
    flags.erase(it);
    return true;
  }
  // Commands call this after their last take() or flag() and before they write to the store, so an
  // unknown option changes nothing.
  void done() const {
    if (!opts.empty()) throw Usage("bilinmeyen seçenek: " + opts.front().first);
    if (!flags.empty()) throw Usage("bilinmeyen seçenek: " + flags.front());
  }
};

Parsed parse(const std::vector<std::string>& args) {
  Parsed p;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--owns-unassigned" || args[i] == "--unassigned") {
      p.flags.push_back(args[i]);
    } else if (args[i] == "--password") {
      throw Usage("şifre komut satırından alınmaz; standart girdiden verin");
    } else if (args[i].starts_with("--")) {
      if (i + 1 >= args.size()) throw Usage(args[i] + " için bir değer gerekli");
      // The next argument is the value whatever it looks like: "--name --unassigned" stores
      // "--unassigned" as the name. The extra step of i keeps it from being read again as an
      // option.
      p.opts.emplace_back(args[i], args[i + 1]);
      ++i;
    } else {
      p.words.push_back(args[i]);
    }
  }
  return p;
}

int run(Repo& repo, const std::vector<std::string>& args) {
  Parsed a = parse(args);
  if (a.words.empty()) throw Usage("eksik komut");
  TeacherStore store(repo.db());
  const std::string cmd = a.words[0];
  const std::int64_t now = now_ms();
  if (cmd == "add") {
    Teacher t;
    t.full_name = collapse_spaces(nfc(a.take("--name")));
    if (utf8_length(t.full_name) < 2 || utf8_length(t.full_name) > 120) throw Usage("--name ile öğretmenin ad ve soyadını verin");
    const bool adopt = a.flag("--owns-unassigned");
    a.done();
    if (a.words.size() != 1) throw Usage("add yalnız --name alır");
    t.id = random_id("tch_");
    // Asked for only once the options and words have passed, so nobody types a password for a
    // command that then fails on its arguments.
    t.password_hash = hash_pin(read_password());
    try {
      // The result carries the name as the store saved it. On a conflict the assignment never
      // happens, so t still holds the name for the message.
      t = store.add_teacher(t, now);
    } catch (const ConflictError&) {
      throw Usage("bu adla bir öğretmen zaten var: " + t.full_name);
    }
    std::cout << "Öğretmen eklendi: " << t.id << "\t" << t.full_name << "\n";
    // Has to follow the insert, since students.teacher_id references the teacher's row.
    if (adopt) std::cout << "Öğretmeni olmayan " << store.adopt_unowned(t.id) << " öğrenci bu öğretmene verildi.\n";
    return 0;
  }
  if (cmd == "list") {
    a.done();
    for (const Teacher& t : store.teachers()) {
      std::cout << t.id << "\t" << t.full_name << "\t" << store.student_count(t.id) << " öğrenci\n";
    }
    return 0;
  }
  if (cmd == "set-password") {
    a.done();
    if (a.words.size() != 2) throw Usage("set-password için bir öğretmen verin");
    const Teacher t = find_teacher(store, a.words[1]);
    store.set_password(t.id, hash_pin(read_password()), now);
    std::cout << "Şifre değişti; " << t.full_name << " açık oturumlarından çıkarıldı.\n";
    return 0;
  }
  if (cmd == "remove") {
    a.done();
    if (a.words.size() != 2) throw Usage("remove için bir öğretmen verin");
    const Teacher t = find_teacher(store, a.words[1]);
    // Counted before the removal, which clears teacher_id on these students and would make the
    // count 0.
    const std::int64_t n = store.student_count(t.id);
    store.remove_teacher(t.id);
    std::cout << "Öğretmen silindi: " << t.full_name << "; " << n << " öğrencisi ve çalışmaları duruyor, öğretmensiz.\n";
    return 0;
  }
  if (cmd == "assign") {
    if (a.words.size() != 2) throw Usage("assign için bir öğretmen verin");
    const Teacher t = find_teacher(store, a.words[1]);
    const bool unassigned = a.flag("--unassigned");
    const std::string who = a.take("--student");
    a.done();
    // Exactly one of the two is required. With both, true == true throws; with neither, false ==
    // false throws. An empty --student value counts as not given.
    if (unassigned == !who.empty()) throw Usage("ya --student ÖĞRENCİ ya da --unassigned verin");
    if (unassigned) {
      std::cout << store.adopt_unowned(t.id) << " öğrenci " << t.full_name << " öğretmenine verildi.\n";
    } else {
      const Student s = find_student(repo, who);
      store.set_owner(s.id, t.id);
      std::cout << s.full_name << " artık " << t.full_name << " öğretmeninin öğrencisi.\n";
    }
    return 0;
  }
  throw Usage("bilinmeyen komut: teacher " + cmd);
}

}  // namespace

int run_teacher_admin(Repo& repo, const std::vector<std::string>& args) {
  try {
    return run(repo, args);
  } catch (const Usage& e) {
    std::cerr << "okurova-service admin teacher: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace okurova::service

// okurova-update-install: the small fixed installer the program hands a download to.
//
//   --hand-over FOLDER VERSION PID   (as the student, started by the program)
//       waits for the program to end, asks the system to install through pkexec,
//       removes the folder and reopens the program for the same user.
//   --install PACKAGE SIGNATURE VERSION   (as root, through pkexec and the polkit rule)
//       reads both files once, checks the signature against the built-in public key and
//       the signed version, refuses anything not newer than the installed program, and
//       installs a root-owned copy of exactly the bytes it checked with dpkg.
//
// The root half never trusts the files it was given: they lie in the user's folder and
// could be rewritten at any moment, so only its own verified copy reaches dpkg.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "updates/install_check.hpp"
#include "updates/updater.hpp"

using namespace okurova::updates;
namespace fs = std::filesystem;

namespace {

int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

int install(const std::string& package, const std::string& signature, const std::string& version) {
  if (::geteuid() != 0) {
    std::cerr << "okurova-update-install: --install needs root (pkexec)\n";
    return 2;
  }
  auto bytes = read_verified_package(package, signature, version, build_settings());
  if (!bytes) {
    std::cerr << "okurova-update-install: " << bytes.error() << "\n";
    return 5;
  }
  const fs::path dir = "/var/cache/okurova-update";
  std::error_code ec;
  fs::create_directories(dir, ec);
  ::chmod(dir.c_str(), 0700);
  const fs::path copy = dir / ("okurova_" + version + ".deb");
  fs::remove(copy, ec);
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 6;
  std::size_t done = 0;
  while (done < bytes.value().size()) {
    const ssize_t n = ::write(fd, bytes.value().data() + done, bytes.value().size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) { ::close(fd); return 6; }
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  const int rc = run({"/usr/bin/dpkg", "-i", copy.string()});
  fs::remove(copy, ec);
  return rc;
}

int hand_over(const std::string& folder, const std::string& version, const std::string& pid_text) {
  // The program ends right after handing over; give it a moment so the new files do not
  // replace a program that is still drawing.
  const pid_t host = static_cast<pid_t>(std::strtol(pid_text.c_str(), nullptr, 10));
  for (int i = 0; host > 1 && i < 100 && ::kill(host, 0) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const fs::path dir(folder);
  const int rc = run({"/usr/bin/pkexec", std::string(kInstallerPath), "--install", (dir / "okurova.deb").string(),
                      (dir / "okurova.deb.minisig").string(), version});
  if (rc != 0) std::cerr << "okurova-update-install: installation failed (" << rc << ")\n";
  std::error_code ec;
  fs::remove_all(dir, ec);
  // Reopen the program for the same user, updated or not, so nobody is left without it.
  const std::string program(kProgramPath);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  ::execv(argv[0], argv);
  return 127;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 1 && a[0] == "--version") {
    std::cout << OKUROVA_VERSION << "\n";
    return 0;
  }
  if (a.size() == 4 && a[0] == "--install") return install(a[1], a[2], a[3]);
  if (a.size() == 4 && a[0] == "--hand-over") return hand_over(a[1], a[2], a[3]);
  std::cerr << "usage: okurova-update-install --hand-over FOLDER VERSION PID\n"
               "       okurova-update-install --install PACKAGE SIGNATURE VERSION\n";
  return 2;
}

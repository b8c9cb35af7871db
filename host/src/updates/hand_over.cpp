/*
 * Stores a downloaded package and its signature in a fresh private folder, then starts the
 * installer on it as a detached process. A failure in writing or starting removes the folder
 * again; on success it stays for the installer. Success means the installer has started, not that
 * it has finished.
 */
#include "updates/hand_over.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "updates/messages.hpp"

extern char** environ;

namespace okurova::updates {
namespace {

Failure fail(const std::string& why) { return Failure{std::string(messages::kHandOver) + why}; }

bool write_private(const std::filesystem::path& p, const std::string& bytes, std::string& why) {
  // O_EXCL refuses a name that already exists, so nothing is overwritten or followed through a
  // link.
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = std::strerror(errno);
      ::close(fd);
      return false;
    }
    // A write may be partial: if 4 of 10 bytes go out, the next round sends the remaining 6.
    done += static_cast<std::size_t>(n);
  }
  // Flushed to disk first, so late write errors show up before the installer starts.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

Status hand_over(const PendingUpdate& update, const std::filesystem::path& parent, const std::string& installer) {
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return fail(ec.message());
  ::chmod(parent.c_str(), 0700);
  std::string pattern = (parent / "update-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return fail(std::strerror(errno));  // mkdtemp makes it 0700
  const std::filesystem::path folder(buf.data());
  std::string why;
  if (!write_private(folder / "okurova.deb", update.bytes, why) ||
      !write_private(folder / "okurova.deb.minisig", update.signature, why)) {
    std::filesystem::remove_all(folder, ec);
    return fail(why);
  }

  const std::string pid = std::to_string(::getpid());
  std::vector<std::string> args = {installer, "--hand-over", folder.string(), update.version, pid};
  // These pointers refer into args, which must not change until the spawn is done.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  // The installer outlives the program: it must not keep the window system's or the
  // web view's connections open.
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  pid_t child = 0;
  // posix_spawn returns its error number instead of setting errno, so rc goes to strerror.
  const int rc = ::posix_spawn(&child, installer.c_str(), &files, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    std::filesystem::remove_all(folder, ec);
    return fail(std::strerror(rc));
  }
  return ok_status();
}

}  // namespace okurova::updates

/*
 * Reads a package and its signature from disk and returns the package bytes once the version and
 * signature checks pass. read_verified_package compares versions before touching either file,
 * loads both through read_once, then gives the bytes in memory to an Updater. The caller receives
 * those same bytes and need not open the path again.
 */
#include "updates/install_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "updates/messages.hpp"
#include "updates/semver.hpp"
#include "updates/updater.hpp"

namespace okurova::updates {
namespace {

Result<std::string> read_once(const std::string& path, std::size_t limit) {
  const auto fail = [&](const std::string& why) { return Failure{std::string(messages::kUnreadable) + path + ": " + why}; };
  // O_NONBLOCK keeps open from waiting for a writer if the path is a FIFO; the regular-file test
  // below then rejects it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(std::strerror(errno));
  struct stat st{};
  // fstat asks about the open descriptor, so the answer concerns the file that is read even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail("düzenli bir dosya değil");
  }
  if (static_cast<std::size_t>(st.st_size) > limit) {
    ::close(fd);
    return Failure{std::string(messages::kTooLarge)};
  }
  std::string out;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so it is saved first.
      const int e = errno;
      ::close(fd);
      return fail(std::strerror(e));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // The file can grow after fstat, so the limit is applied again to what was really read.
    if (out.size() > limit) {
      ::close(fd);
      return Failure{std::string(messages::kTooLarge)};
    }
  }
  ::close(fd);
  return out;
}

}  // namespace

Result<std::string> read_verified_package(const std::string& package_path, const std::string& signature_path,
                                          const std::string& version, const UpdateSettings& settings) {
  const auto offered = SemVer::parse(version);
  const auto installed = SemVer::parse(settings.current_version);
  if (!offered || !installed || compare(*offered, *installed) <= 0)
    return Failure{std::string(messages::kNotNewer) + version};
  auto bytes = read_once(package_path, settings.max_package_bytes);
  if (!bytes) return bytes.failure();
  auto signature = read_once(signature_path, 64 * 1024);
  if (!signature) return signature.failure();
  Updater checker(settings);
  if (Status ok = checker.verify_package(bytes.value(), signature.value(), version); !ok) return ok.failure();
  return std::move(bytes.value());
}

}  // namespace okurova::updates

/*
 * Wraps POSIX file calls so that failures come back as error text instead of exceptions or errno.
 * replace_file chains the other steps: write and flush a sibling file, rename it over the target,
 * then flush the folder. That order matters, since renaming before the flush could leave the final
 * name on incomplete data after a power cut.
 */
#include "identity/durable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace okurova::durable {
namespace {

std::string text(int err) { return std::strerror(err); }

// Owns one descriptor and closes it on every early return. Copying is disabled so that two objects
// never close the same number.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closing reports late write errors on some file systems, so it is checked.
  int release_and_close() {
    const int fd = fd_;
    // Cleared before closing so the destructor cannot close the number again, even when close
    // reports an error.
    fd_ = -1;
    return ::close(fd);
  }

 private:
  int fd_;
};

// write may take only part of the data: if 4 of 10 bytes are accepted, the loop goes on with the
// remaining 6. An interrupted call is repeated.
Error write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return text(errno);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return std::nullopt;
}

}  // namespace

Error write_synced(const fs::path& path, std::string_view data, const std::function<void()>& midway) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return text(errno);
  // A file left by an earlier run may carry wider rights; O_TRUNC keeps them.
  if (::fchmod(fd.get(), 0600) != 0) return text(errno);
  // Five bytes are written as 2 and then 3. Empty data writes nothing but still leaves an empty,
  // flushed file.
  const std::size_t half = data.size() / 2;
  if (auto e = write_all(fd.get(), data.data(), half)) return e;
  if (midway) midway();
  if (auto e = write_all(fd.get(), data.data() + half, data.size() - half)) return e;
  if (::fsync(fd.get()) != 0) return text(errno);
  if (fd.release_and_close() != 0) return text(errno);
  return std::nullopt;
}

Error sync_directory(const fs::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return text(errno);
  if (::fsync(fd.get()) != 0) return text(errno);
  return std::nullopt;
}

Error rename_file(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return text(errno);
  return std::nullopt;
}

Error remove_file(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return text(errno);
  return std::nullopt;
}

bool has_status(const fs::path& path) {
  struct stat st;
  // False does not prove absence: a denied folder or a dangling link gives it too.
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> read_all(const fs::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Failure{text(errno)};
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return Failure{text(errno)};
  // Opening a folder for reading succeeds, so it has to be refused here.
  if (S_ISDIR(st.st_mode)) return Failure{text(EISDIR)};
  // Read straight into the answer; a file that grows while being read still ends whole.
  std::string out(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0, '\0');
  std::size_t got = 0;
  for (;;) {
    // There must be free space before each read, because a read of length 0 returns 0 and would
    // look like the end. A 100-byte file grows the buffer to 4096, reads 0 and is cut back to 100.
    if (got == out.size()) out.resize(out.size() < 4096 ? 4096 : out.size() * 2);
    const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failure{text(errno)};
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

Error replace_file(const fs::path& path, std::string_view data) {
  fs::path tmp = path;
  // Appending keeps the temporary file in the same folder, hence normally on the same file system,
  // which rename needs.
  tmp += ".tmp";
  if (auto e = write_synced(tmp, data)) return e;
  if (auto e = rename_file(tmp, path)) return e;
  // An error here is returned although the new content already stands under the final name.
  return sync_directory(path.parent_path());
}

}  // namespace okurova::durable

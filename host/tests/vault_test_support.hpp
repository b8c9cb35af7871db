/*
 * DataFolder exports a path inside a new folder through OKUROVA_DATA_DIR and undoes both on
 * destruction, so it must outlive the code under test that reads the variable. The file helpers
 * plant and inspect records there, while FakeStore answers credential calls from a map, counts
 * them and can be told to fail.
 */
#pragma once
// Shared by the vault and identity tests: a private data folder per test and a
// credential store held in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "vault/credential_store.hpp"

namespace okurova::testing {

namespace fs = std::filesystem;

// Points the host's data folder at a fresh temporary folder for the test's lifetime.
class DataFolder {
 public:
  explicit DataFolder(const fs::path& base = fs::temp_directory_path()) {
    std::string tmpl = (base / "okurova-vault-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of tmpl.
    root_ = mkdtemp(tmpl.data());
    path_ = root_ / "data";
    setenv("OKUROVA_DATA_DIR", path_.c_str(), 1);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;
  ~DataFolder() {
    unsetenv("OKUROVA_DATA_DIR");
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& path() const { return path_; }
  const fs::path& root() const { return root_; }
  fs::path vault_dir() const { return path_ / "recovery-vault"; }
  fs::path record(const std::string& ns, const std::string& ext) const { return vault_dir() / (ns + ext); }

 private:
  fs::path root_, path_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << s;
}

inline unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Drops the file type bits: a regular file with st_mode 0100600 gives 0600.
  return st.st_mode & 0777;
}

class FakeStore final : public vault::CredentialStore {
 public:
  Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
    ++reads;
    // Failed reads are counted too. A missing entry is a successful empty optional, distinct from
    // this Failure.
    if (read_error) return Failure{*read_error};
    const auto it = entries.find({service, account});
    if (it == entries.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  std::optional<std::string> write(const std::string& service, const std::string& account,
                                   const std::string& secret) override {
    ++writes;
    // A refused write is counted but leaves entries unchanged; nullopt means success.
    if (write_error) return write_error;
    entries[{service, account}] = secret;
    return std::nullopt;
  }

  std::map<std::pair<std::string, std::string>, std::string> entries;
  std::optional<std::string> read_error, write_error;
  int reads = 0, writes = 0;
};

}  // namespace okurova::testing

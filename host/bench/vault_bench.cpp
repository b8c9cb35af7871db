// Vault store and load against the raw cost of the same work on this machine:
// AES-256-GCM over the payload plus one fsync of the record for a store, decryption
// plus reading the file for a load. Prints medians and the ratios to the targets.
//   okurova-bench-vault [--keyring] [--runs N]
// --keyring also times the commands with the Secret Service holding the key (run it
// inside scripts/headless.sh).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "identity/durable_file.hpp"
#include "identity/secure_random.hpp"
#include "vault/cipher.hpp"
#include "vault/secret_service_store.hpp"
#include "vault/vault.hpp"

using namespace okurova;
using namespace okurova::vault;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Stands in for the system credential store by keeping secrets in process memory, so the main
// figures hold the vault's own work without a round trip to a keyring service.
class MemoryStore final : public CredentialStore {
 public:
  Result<std::optional<std::string>> read(const std::string& s, const std::string& a) override {
    // The newline keeps the two names apart in one key: "ab" with "c" and "a" with "bc" would
    // collide if simply joined.
    auto it = entries_.find(s + "\n" + a);
    // An absent entry is a successful result holding an empty optional, which callers can tell
    // from a failed read.
    if (it == entries_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
  }
  std::optional<std::string> write(const std::string& s, const std::string& a, const std::string& secret) override {
    entries_[s + "\n" + a] = secret;
    return std::nullopt;
  }

 private:
  std::map<std::string, std::string> entries_;
};

// Times each call of body separately and returns the middle of the sorted times, so a few slow
// outliers do not shift the figure. With 15 runs it takes index 7; with an even count such as 4 it
// takes index 2, the upper of the two middle values. runs must be at least 1, since an empty
// vector has no middle.
double median_ms(int runs, const std::function<void()>& body) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto a = Clock::now();
    body();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Ends the process with status 1 at the first failed step, so no median is ever computed from a
// failed run.
void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "benchmark step failed: %s\n", what);
    std::exit(1);
  }
}

// fsync of a freshly written file of this size, the write itself not timed.
double fsync_ms(const fs::path& dir, const std::string& data, int runs) {
  const fs::path p = dir / "fsync-probe";
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    // Truncating on every run makes each fsync flush a whole new record instead of finding nothing
    // left to write.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // A short write also counts as failure, because the fsync would then cover fewer bytes than
    // the record.
    must(fd >= 0 && ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()), "probe write");
    const auto a = Clock::now();
    must(::fsync(fd) == 0, "probe fsync");
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - a).count());
    ::close(fd);
  }
  fs::remove(p);
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

struct Figures {
  double store, load;
};

// Times store and load through the vault's public calls. The namespace carries the payload size,
// so the two sizes do not overwrite each other.
Figures time_commands(Vault& v, const std::string& payload, int runs) {
  const std::string ns = "bench-" + std::to_string(payload.size());
  // This first store is not timed: it keeps first-use work out of the median and gives the loads a
  // record to find.
  must(v.store(ns, payload).ok(), "store");
  Figures f{};
  f.store = median_ms(runs, [&] { must(v.store(ns, payload).ok(), "store"); });
  f.load = median_ms(runs, [&] { must(v.load(ns).ok(), "load"); });
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  bool keyring = false;
  int runs = 15;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keyring") == 0) keyring = true;
    // Anything atoi cannot read becomes 0 and is raised to the minimum of 3. A trailing --runs
    // without a value is ignored.
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(3, std::atoi(argv[++i]));
  }
  // The record lives on a real disk, as the local data folder does; not in memory.
  std::string tmpl = (fs::temp_directory_path() / "okurova-vault-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters in tmpl, so root may be taken from it
  // only afterwards.
  must(mkdtemp(tmpl.data()) != nullptr, "temporary folder");
  const fs::path root = tmpl;
  setenv("OKUROVA_DATA_DIR", (root / "data").c_str(), 1);

  // Used only for the direct seal_record and open_record timings; the vault is never handed this
  // key.
  Key key;
  must(!identity::secure_random(key.data(), key.size()), "key");
  MemoryStore memory;
  Vault v(memory);

  std::printf("vault benchmark, median of %d runs, folder %s\n", runs, root.c_str());
  for (const std::size_t size : {kMaxPayload, std::size_t{4096}}) {
    const std::string payload(size, 'k');
    // Small payloads finish quickly and vary more, so they get seven times the runs: 105 at the
    // default of 15.
    const int n = size == kMaxPayload ? runs : runs * 7;
    std::string record;
    // The record of the last run is kept, so decryption, the read probe and the fsync probe all
    // work on the same sealed bytes.
    const double enc = median_ms(n, [&] { record = seal_record(key, payload).value(); });
    const double dec = median_ms(n, [&] { must(open_record(key, record).ok(), "decrypt"); });
    const fs::path file = root / "read-probe";
    must(!durable::write_synced(file, record), "probe file");
    const double rd = median_ms(n, [&] { must(durable::read_all(file).ok(), "read"); });
    const double sync = fsync_ms(root, record, n);
    const Figures f = time_commands(v, payload, n);

    // Times are in milliseconds, hence the division by 1000 below: 1 MiB in 2 ms prints as 500
    // MiB/s.
    const double mib = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("\npayload %zu bytes\n", size);
    std::printf("  AES-256-GCM encrypt %9.3f ms (%7.0f MiB/s), decrypt %9.3f ms (%7.0f MiB/s)\n", enc,
                mib / (enc / 1000.0), dec, mib / (dec / 1000.0));
    std::printf("  fsync of the record %9.3f ms, read of the record %9.3f ms\n", sync, rd);
    // Only the largest payload is judged against a target; the small one prints its ratio alone.
    // With encrypt at 1 ms and fsync at 4 ms, a store of 12 ms prints 2.40 x and meets the limit
    // of 3.
    std::printf("  vault_store         %9.3f ms = %.2f x (encrypt + fsync)%s\n", f.store, f.store / (enc + sync),
                size == kMaxPayload ? (f.store <= 3 * (enc + sync) ? "  target <= 3: met" : "  target <= 3: MISSED") : "");
    std::printf("  vault_load          %9.3f ms = %.2f x (decrypt + read)%s\n", f.load, f.load / (dec + rd),
                size == kMaxPayload ? (f.load <= 2 * (dec + rd) ? "  target <= 2: met" : "  target <= 2: MISSED") : "");
    if (keyring) {
      Vault real(system_credential_store());
      const Figures k = time_commands(real, payload, n);
      std::printf("  with the Secret Service holding the key: store %9.3f ms (%.2f x), load %9.3f ms (%.2f x)\n",
                  k.store, k.store / (enc + sync), k.load, k.load / (dec + rd));
    }
  }
  std::error_code ec;
  // The error_code overload does not report a failed clean-up by throwing, so finished
  // measurements still end with status 0.
  fs::remove_all(root, ec);
  return 0;
}

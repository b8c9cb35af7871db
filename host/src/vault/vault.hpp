#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "identity/result.hpp"
#include "vault/cipher.hpp"
#include "vault/credential_store.hpp"

namespace okurova::vault {

inline constexpr std::size_t kMaxPayload = 8'388'608;
inline constexpr std::string_view kFolder = "recovery-vault";

// The credential's service name: the application identifier plus ".vault".
std::string service_name();

bool valid_namespace(std::string_view ns);

struct RecordPaths {
  std::filesystem::path folder, vault, tmp, previous;
};

// Where a store stands; a test hook sees each boundary (and the middle of the ".tmp"
// write) so a fault-injection test can stop the process there.
enum class WriteStep { TmpHalfWritten, TmpWritten, PreviousCleared, VaultBackedUp, Committed, Done };

class Vault {
 public:
  explicit Vault(CredentialStore& store) : store_(store) {}

  // Null answer once the record is replaced.
  Status store(const std::string& ns, std::string_view payload);
  // The stored text, or nothing when the namespace has no record.
  Result<std::optional<std::string>> load(const std::string& ns);

  // Asks the credential store every time; makes and stores a key when there is none
  // or the stored one is unusable.
  Result<Key> get_or_create_key();

  void set_step_hook(std::function<void(WriteStep)> hook) { hook_ = std::move(hook); }

 private:
  struct Read;
  Read read_record(const std::filesystem::path& file);
  void step(WriteStep s) {
    if (hook_) hook_(s);
  }

  CredentialStore& store_;
  std::function<void(WriteStep)> hook_;
};

Result<RecordPaths> resolve_record_paths(const std::string& ns);

}  // namespace okurova::vault

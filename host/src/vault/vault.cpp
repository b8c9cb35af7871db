#include "vault/vault.hpp"

#include <openssl/crypto.h>

#include <algorithm>

#include "identity/durable_file.hpp"
#include "identity/installation_id.hpp"
#include "identity/secure_random.hpp"
#include "identity/utf8.hpp"
#include "settings/data_dir.hpp"
#include "settings/settings.hpp"
#include "vault/base64.hpp"
#include "vault/messages.hpp"

namespace okurova::vault {

namespace fs = std::filesystem;

namespace {

Failure fail(std::string_view message, std::string_view detail = {}) {
  return Failure{std::string(message) + std::string(detail)};
}

// Secrets pass through ordinary strings on their way to and from the store.
struct Wiped {
  std::string& s;
  ~Wiped() { OPENSSL_cleanse(s.data(), s.size()); }
};

}  // namespace

std::string service_name() { return std::string(settings::kApplicationId) + ".vault"; }

bool valid_namespace(std::string_view ns) {
  if (ns.size() < 2 || ns.size() > 80) return false;
  return std::all_of(ns.begin(), ns.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

Result<RecordPaths> resolve_record_paths(const std::string& ns) {
  auto data = identity::resolve_data_folder();
  if (!data) return data.failure();
  RecordPaths p;
  p.folder = data.value() / kFolder;
  if (std::error_code ec = settings::ensure_folder(p.folder)) return fail(messages::kFolderNotCreated, ec.message());
  if (!valid_namespace(ns)) return fail(messages::kBadNamespace);
  p.vault = p.folder / (ns + ".vault");
  p.tmp = p.folder / (ns + ".tmp");
  p.previous = p.folder / (ns + ".previous");
  return p;
}

Result<Key> Vault::get_or_create_key() {
  auto id = identity::read_or_create_installation_id();
  if (!id) return id.failure();
  const std::string service = service_name();

  // Only a missing or unusable secret is replaced. A store that answers with an error
  // (unreachable, locked, refused) may still hold the key that the records need, so
  // that is a failure to open the store, never a reason to make a new key.
  auto stored = store_.read(service, id.value());
  if (!stored) return fail(messages::kStoreNotOpened, stored.error());
  if (stored.value()) {
    std::string& text = *stored.value();
    Wiped wipe_text{text};
    if (auto raw = base64_decode(text); raw && raw->size() == kKeySize) {
      Wiped wipe_raw{*raw};
      Key key;
      std::copy(raw->begin(), raw->end(), key.data());
      return key;
    }
  }

  Key key;
  if (auto e = identity::secure_random(key.data(), key.size())) return fail(messages::kKeyNotSaved, *e);
  std::string text = base64_encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  Wiped wipe_text{text};
  if (auto e = store_.write(service, id.value(), text)) return fail(messages::kKeyNotSaved, *e);
  return key;
}

Status Vault::store(const std::string& ns, std::string_view payload) {
  if (payload.size() > kMaxPayload) return fail(messages::kTooLarge);
  auto key = get_or_create_key();
  if (!key) return key.failure();
  auto record = seal_record(key.value(), payload);
  if (!record) return record.failure();
  auto resolved = resolve_record_paths(ns);
  if (!resolved) return resolved.failure();
  const RecordPaths& p = resolved.value();

  if (auto e = durable::write_synced(p.tmp, record.value(), [this] { step(WriteStep::TmpHalfWritten); })) {
    return fail(messages::kNotSaved, *e);
  }
  step(WriteStep::TmpWritten);

  // A ".previous" next to a ".vault" is a left-over and goes. Without a ".vault" it is
  // the only readable version (a write stopped between backing up and committing),
  // so it stays until the new record is in place.
  const bool had_vault = durable::has_status(p.vault);
  if (had_vault && durable::has_status(p.previous)) {
    if (auto e = durable::remove_file(p.previous)) return fail(messages::kPreviousNotCleared, *e);
  }
  step(WriteStep::PreviousCleared);

  if (had_vault) {
    if (auto e = durable::rename_file(p.vault, p.previous)) return fail(messages::kBackupFailed, *e);
    if (auto e = durable::sync_directory(p.folder)) return fail(messages::kBackupFailed, *e);
  }
  step(WriteStep::VaultBackedUp);

  if (auto e = durable::rename_file(p.tmp, p.vault)) {
    if (durable::has_status(p.previous) && !durable::has_status(p.vault)) {
      (void)durable::rename_file(p.previous, p.vault);
    }
    return fail(messages::kCommitFailed, *e);
  }
  // Not answered as stored until the new name is on disk.
  if (auto e = durable::sync_directory(p.folder)) return fail(messages::kCommitFailed, *e);
  step(WriteStep::Committed);

  (void)durable::remove_file(p.previous);
  step(WriteStep::Done);
  return ok_status();
}

struct Vault::Read {
  enum Kind { Absent, Text, Failed } kind = Absent;
  std::string text;
  Failure failure;
  bool from_key = false;  // the failure came from the identifier or the credential store
};

Vault::Read Vault::read_record(const fs::path& file) {
  Read r;
  if (!durable::has_status(file)) return r;
  r.kind = Read::Failed;
  auto bytes = durable::read_all(file);
  if (!bytes) {
    r.failure = fail(messages::kNotRead, bytes.error());
    return r;
  }
  auto key = get_or_create_key();
  if (!key) {
    r.failure = key.failure();
    r.from_key = true;
    return r;
  }
  auto plain = open_record(key.value(), bytes.value());
  if (!plain) {
    r.failure = plain.failure();
    return r;
  }
  if (!identity::valid_utf8(plain.value())) {
    r.failure = fail(messages::kBadText);
    return r;
  }
  r.kind = Read::Text;
  r.text = std::move(plain.value());
  return r;
}

Result<std::optional<std::string>> Vault::load(const std::string& ns) {
  using Answer = std::optional<std::string>;
  auto resolved = resolve_record_paths(ns);
  if (!resolved) return resolved.failure();
  const RecordPaths& p = resolved.value();

  Read current = read_record(p.vault);
  if (current.kind == Read::Text) return Answer(std::move(current.text));
  // When the key cannot be had, both files are equally unreadable; answering from the
  // backup (or null) would report a store outage as "nothing stored".
  if (current.kind == Read::Failed && current.from_key) return current.failure;

  Read backup = read_record(p.previous);
  if (backup.kind == Read::Text) return Answer(std::move(backup.text));
  if (backup.kind == Read::Absent) return Answer();
  if (current.kind == Read::Absent) return backup.failure;
  return current.failure;
}

}  // namespace okurova::vault

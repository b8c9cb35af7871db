#pragma once
// Small POSIX file steps for the host's own state. Every write is flushed to disk
// before it is renamed into place, so a power cut as well as a killed process leaves
// either the old or the new file. Errors come back as the system's error text.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "identity/result.hpp"

namespace okurova::durable {

namespace fs = std::filesystem;
using Error = std::optional<std::string>;

// Creates or truncates the file (readable and writable by the user only), writes all
// of data and flushes it to disk. `midway`, when set, runs after the first half has
// been written (fault-injection tests stop the process there).
Error write_synced(const fs::path& path, std::string_view data, const std::function<void()>& midway = {});

// Flushes a folder's entries (renames, new and deleted names) to disk.
Error sync_directory(const fs::path& dir);

Error rename_file(const fs::path& from, const fs::path& to);

// A name that is already gone counts as deleted.
Error remove_file(const fs::path& path);

// True when the file's status can be read.
bool has_status(const fs::path& path);

// The whole file; the failure carries only the system's error text.
Result<std::string> read_all(const fs::path& path);

// Replaces the file's content as one step: a synced sibling ".tmp" file renamed over
// it, then the folder synced.
Error replace_file(const fs::path& path, std::string_view data);

}  // namespace okurova::durable

#pragma once
// The user-interface text table: 90 built-in entries in Simplified Chinese
// ("cn") and English ("en"), extended by ".lang" files and by the pool's line
// region names. Readers see each entry either before or after a change.

#include <filesystem>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace client::language {

// Language code -> text.
using Entry = std::map<std::string, std::string>;

// One element of the language list: its code and display name.
struct Language {
  std::string key;
  std::string value;
  bool operator==(const Language&) const = default;
};

class TextTable {
 public:
  // The built-in table and the list {cn 简体中文, en English}.
  TextTable();

  // Merges the ".lang" files of `directory` in ascending order of name; each
  // adds one language element and replaces the texts it names for its
  // language. Keys outside the table are ignored; what is not a regular file
  // of at most 1 MiB is skipped (a FIFO without waiting for a writer);
  // nothing is reported.
  void Load(const std::filesystem::path& directory);

  // Replaces the whole entry under `key` (line region names).
  void SetEntry(const std::string& key, Entry entry);

  std::optional<std::string> Text(const std::string& key, const std::string& language) const;
  std::map<std::string, Entry> Texts() const;
  std::vector<Language> Languages() const;

 private:
  void LoadFile(const std::string& text);

  mutable std::shared_mutex mu_;
  std::map<std::string, Entry> texts_;
  std::vector<Language> languages_;
};

// The process-wide table.
TextTable& Texts();
std::vector<Language> Languages();
// Loads the ".lang" files of the working directory into the process-wide table.
void Load(const std::filesystem::path& directory = ".");

}  // namespace client::language

#include "language/texts.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>

#include "language/built_in_texts.h"
#include "logging/logging.h"
#include "utils/file.h"
#include "utils/json_value.h"

namespace client::language {
namespace {

// A member value as text: strings unescaped, numbers in decimal, null empty,
// objects and arrays as their JSON.
std::string JsonText(const nlohmann::json& value) { return value.is_null() ? "" : utils::JsonToString(value); }

std::string MemberText(const nlohmann::json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) return "";
  return JsonText(object[name]);
}

// Far beyond the built-in table in any language: a runaway file is skipped,
// not read.
constexpr std::size_t kMaxLangBytes = 1 << 20;

}  // namespace

TextTable::TextTable() : languages_{{"cn", "简体中文"}, {"en", "English"}} {
  for (const auto& text : BuiltInTexts()) {
    texts_[std::string(text.key)] = {{"cn", std::string(text.cn)}, {"en", std::string(text.en)}};
  }
}

void TextTable::Load(const std::filesystem::path& directory) {
  std::error_code ec;
  std::filesystem::directory_iterator it(directory, ec);
  if (ec) return;
  // An entry whose status can't be read (a dangling link) is not a directory;
  // its read fails later and skips it alone. A listing that breaks off keeps
  // what it gave.
  std::vector<std::filesystem::path> files;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code statusError;
    if (it->is_directory(statusError)) continue;
    if (it->path().filename().string().ends_with(".lang")) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  for (const auto& file : files) {
    if (auto text = utils::ReadRegularFile(file.string(), kMaxLangBytes)) LoadFile(*text);
  }
}

void TextTable::LoadFile(const std::string& text) {
  const nlohmann::json file = nlohmann::json::parse(text, nullptr, false);
  const std::string name = MemberText(file, "name");
  const std::string code = MemberText(file, "language");
  {
    std::unique_lock lock(mu_);
    languages_.push_back({code, name});
    if (file.is_object() && file.contains("content") && file["content"].is_object()) {
      for (const auto& [key, value] : file["content"].items()) {
        auto entry = texts_.find(key);
        if (entry != texts_.end()) entry->second[code] = JsonText(value);
      }
    }
  }
  logging::CPrint(logging::kInfo, "load language", {{"language", code}, {"name", name}});
}

void TextTable::SetEntry(const std::string& key, Entry entry) {
  std::unique_lock lock(mu_);
  texts_[key] = std::move(entry);
}

std::optional<std::string> TextTable::Text(const std::string& key, const std::string& language) const {
  std::shared_lock lock(mu_);
  auto entry = texts_.find(key);
  if (entry == texts_.end()) return std::nullopt;
  auto text = entry->second.find(language);
  if (text == entry->second.end()) return std::nullopt;
  return text->second;
}

std::map<std::string, Entry> TextTable::Texts() const {
  std::shared_lock lock(mu_);
  return texts_;
}

std::vector<Language> TextTable::Languages() const {
  std::shared_lock lock(mu_);
  return languages_;
}

TextTable& Texts() {
  static TextTable table;
  return table;
}

std::vector<Language> Languages() { return Texts().Languages(); }

void Load(const std::filesystem::path& directory) { Texts().Load(directory); }

}  // namespace client::language

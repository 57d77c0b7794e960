/*
 * Tests TextTable. It has 90 built-in keys, each with a cn and an en text, and Text looks a key up
 * for a language code. Load reads each regular file ending in ".lang" from a directory, in
 * file-name order. Each such file adds one Language entry, and its "content" object replaces texts
 * only for keys the table already has. Non-string values are stored as their JSON text. SetEntry
 * replaces the whole entry for a key, or adds the key if it is new.
 */
#include "language/texts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/temp_dir.h"
#include "language/built_in_texts.h"
#include "logging/logging.h"

namespace client::language {
namespace {

TEST(BuiltInTexts, NinetyEntriesInBothLanguages) {
  const TextTable table;
  const auto texts = table.Texts();
  EXPECT_EQ(BuiltInTexts().size(), 90u);
  EXPECT_EQ(texts.size(), 90u);
  for (const auto& [key, entry] : texts) {
    // Each entry holds exactly the two built-in language codes, and its en text is never empty.
    EXPECT_EQ(entry.size(), 2u) << key;
    EXPECT_FALSE(entry.at("en").empty()) << key;
  }
  EXPECT_EQ(BuiltInTexts().front().key, "设置");
  EXPECT_EQ(BuiltInTexts().back().key, "格式");
  EXPECT_EQ(table.Languages(), (std::vector<Language>{{"cn", "简体中文"}, {"en", "English"}}));
}

TEST(BuiltInTexts, TextsThatDifferFromTheirKey) {
  const TextTable table;
  struct Row {
    const char* key;
    const char* cn;
    const char* en;
  };
  const Row rows[] = {
      {"矿机名", "矿机名：", "Miner Name："},
      {"秒前", "秒前", " second ago"},
      {"分钟", "（分钟）", "(Minute)"},
      {"是否确认移出目录", "是否确认移出目录?\n%s", "Are you sure to move out of the directory?\n%s"},
      {"语言", "系统设置", "Setting"},
      {"删除后无法恢复，是否确认删除", "删除后无法恢复，是否确认删除?\n%s",
       "Cannot be restored after deletion. Do you want to confirm the deletion?\n%s"},
      {"您的扫盘时间超过最大时间限制", "您的扫盘时间(%.02fs)超过最大时间限制(%.02fs)",
       "Your scan time (%.02fs) exceeds the maximum time limit (%.02fs)"},
      {"扫盘正常", "正常", "Effective"},
      {"中国", "中国 \U0001F1E8\U0001F1F3", "China \U0001F1E8\U0001F1F3"},
      {"日本", "日本 \U0001F1EF\U0001F1F5", "Japan \U0001F1EF\U0001F1F5"},
      {"导出Mass燃烧列表", "导出当前目录Mass燃烧列表", "Export the current directory Mass activation list"},
      {"地址", "Url：", "Url: "},
      {"如果没有，则不需要", "如果没有，则不需要", "If not, you don\u2019t need to fill in"},
      {"签名", "签名", "Sign "},
      {"签名&复制", "签名/复制", "Sign/Copy"},
      {"退出(&E)", "退出(&E)", "Exit(&E)"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(table.Text(row.key, "cn"), row.cn) << row.key;
    EXPECT_EQ(table.Text(row.key, "en"), row.en) << row.key;
  }
}

class LangFilesTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Load reports through the logging module, so logging is set up before each test.
    logging::Init("", "miner.log", "warn", 0, false);
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  TextTable table_;
};

TEST_F(LangFilesTest, NewLanguageAddsOneElementAndOnlyTheTextsItNames) {
  // "Settings" is not a built-in key and "extra" is not a known field, so both are ignored.
  Write("fr.lang", R"({"name":"Français","language":"fr","content":{"设置":"Réglages","Settings":"x"},"extra":1})");
  table_.Load(dir_);
  EXPECT_EQ(table_.Languages().back(), (Language{"fr", "Français"}));
  EXPECT_EQ(table_.Text("设置", "fr"), "Réglages");
  // A language that lacks a key gives nullopt, not the cn text or the key.
  EXPECT_EQ(table_.Text("保存", "fr"), std::nullopt);
  EXPECT_EQ(table_.Texts().size(), 90u);  // a file can't add keys
}

TEST_F(LangFilesTest, LaterFilesWinAndBuiltInTextsCanBeReplaced) {
  Write("b.lang", R"({"name":"English 2","language":"en","content":{"保存":"Store","设置":"B"}})");
  Write("a.lang", R"({"name":"English 1","language":"en","content":{"设置":"A","删除":7,"添加":null,"路径":[1,true],"状态":1.5}})");
  // a.lang is read before b.lang, so b's "B" wins for 设置.
  table_.Load(dir_);
  EXPECT_EQ(table_.Text("设置", "en"), "B");
  EXPECT_EQ(table_.Text("保存", "en"), "Store");
  // Non-string values are kept as JSON text: 7 becomes "7", null an empty text, and the array its
  // compact form.
  EXPECT_EQ(table_.Text("删除", "en"), "7");
  EXPECT_EQ(table_.Text("添加", "en"), "");
  EXPECT_EQ(table_.Text("路径", "en"), "[1,true]");
  EXPECT_EQ(table_.Text("状态", "en"), "1.5");
  // Keys that no file names keep their built-in en text.
  EXPECT_EQ(table_.Text("格式", "en"), "Format");
  const auto languages = table_.Languages();
  // Each file adds its own entry even when it repeats "en", so there are two built-ins plus two
  // from the files.
  ASSERT_EQ(languages.size(), 4u);
  EXPECT_EQ(languages[2], (Language{"en", "English 1"}));
  EXPECT_EQ(languages[3], (Language{"en", "English 2"}));
}

TEST_F(LangFilesTest, OnlyFilesEndingInLowerCaseLangAreRead) {
  Write("upper.LANG", R"({"name":"U","language":"u"})");
  std::filesystem::create_directory(dir_ / "dir.lang");
  Write("notes.txt", R"({"name":"T","language":"t"})");
  Write(".lang", R"({"name":"Dot","language":"dot"})");
  Write("broken.lang", "not json at all");
  Write("content-array.lang", R"({"name":"Arr","language":"arr","content":["设置"]})");
  testing::internal::CaptureStdout();
  // The info level lets the "load language" line reach the captured output.
  logging::Init("", "miner.log", "info", 0, false);
  table_.Load(dir_);
  const std::string log = testing::internal::GetCapturedStdout();
  // upper.LANG, the directory and notes.txt are skipped. ".lang" counts, because its name is just
  // the suffix. broken.lang is not valid JSON yet still adds an empty Language. content-array.lang
  // adds its language but not its texts. The order follows the file names.
  EXPECT_EQ(table_.Languages(), (std::vector<Language>{{"cn", "简体中文"},
                                                        {"en", "English"},
                                                        {"dot", "Dot"},
                                                        {"", ""},
                                                        {"arr", "Arr"}}));
  EXPECT_NE(log.find("msg=\"load language\" language=dot name=Dot"), std::string::npos) << log;
  EXPECT_EQ(table_.Text("设置", "arr"), std::nullopt);
}

TEST_F(LangFilesTest, DanglingLinksDoNotHideTheOtherFiles) {
  Write("fr.lang", R"({"name":"Français","language":"fr"})");
  // Several links, so that one of them comes last in any listing order.
  for (const char* name : {"a.lang", "z.lang", "gone", "m", "zz"}) {
    // Each link points to a missing target. The load skips these links and goes on to fr.lang.
    std::filesystem::create_symlink(dir_ / "missing-target", dir_ / name);
  }
  table_.Load(dir_);
  EXPECT_EQ(table_.Languages().back(), (Language{"fr", "Français"}));
}

// None of them holds the load up: a FIFO that nobody writes, a device that
// never ends, a file over 1 MiB.
TEST_F(LangFilesTest, WhatIsNotARegularFileOfAtMost1MiBIsSkipped) {
  Write("fr.lang", R"({"name":"Français","language":"fr"})");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.lang").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir_ / "zero.lang");
  // The JSON plus 1 MiB of spaces puts the file just over the size limit.
  Write("large.lang", R"({"name":"Large","language":"large"})" + std::string(1 << 20, ' '));
  table_.Load(dir_);
  EXPECT_EQ(table_.Languages().back(), (Language{"fr", "Français"}));
  // Only the two built-ins and fr remain.
  EXPECT_EQ(table_.Languages().size(), 3u);
}

TEST_F(LangFilesTest, UnreadableDirectoryLoadsNothing) {
  // A missing directory adds nothing and does not fail the load.
  table_.Load(dir_ / "missing");
  EXPECT_EQ(table_.Languages().size(), 2u);
}

TEST(TextTable, LineRegionNamesReplaceTheWholeEntry) {
  TextTable table;
  table.SetEntry("中国", {{"cn", "中国"}, {"en", "China"}});
  EXPECT_EQ(table.Text("中国", "en"), "China");
  table.SetEntry("香港", {{"cn", "香港"}, {"en", "Hong Kong"}});
  // The existing key 中国 is replaced in place, and the new key 香港 adds the 91st entry.
  EXPECT_EQ(table.Texts().size(), 91u);
}

}  // namespace
}  // namespace client::language

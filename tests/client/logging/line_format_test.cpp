/*
 * Checks the logger's formatting functions on fixed inputs. FormatPlain builds the key=value line
 * used in the file from an Entry and a time text the caller supplies. FormatTerminal builds the
 * coloured console form. Rfc3339Time and ConsoleTime render a time point in the zone TZ names.
 * Shortened and EscapeControls are applied inside both line forms, as the long-text case shows.
 * ParseLevel, ConsoleTag and PlainName convert between level names and values. Most cases pass "T"
 * as the time text, so only the zone test depends on TZ.
 */
#include "logging/line_format.h"

#include <gtest/gtest.h>

#include "scoped_time_zone.h"

namespace client::logging {
namespace {

using std::chrono::sys_days;
using namespace std::chrono;

// 2025-08-14 08:45:21 UTC, 16:45:21 in Shanghai.
const system_clock::time_point kAugust14 = sys_days{2025y / August / 14} + 8h + 45min + 21s;

// A value is quoted once it holds a blank, a quote or a control character, while the punctuation
// in the last case stays bare. Keys that clash with time, level or msg get a fields. prefix, but
// other keys such as path keep their names.
TEST(LineFormat, PlainFormQuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* name;
    Entry entry;
    const char* expected;
  };
  // Fields come after msg sorted by key, whatever order the map was built in. An empty message
  // drops msg= altogether, whereas an empty field value is still written, bare, as alpha=.
  const Case cases[] = {
      {"bare message", {kAugust14, kInfo, "started", {}}, "time=T level=info msg=started\n"},
      {"message with a blank", {kAugust14, kError, "start miner fail", {}}, "time=T level=error msg=\"start miner fail\"\n"},
      {"empty message left out", {kAugust14, kDebug, "", {}}, "time=T level=debug\n"},
      {"warn is written warning", {kAugust14, kWarn, "slow", {}}, "time=T level=warning msg=slow\n"},
      {"fields sorted, empty value bare",
       {kAugust14, kInfo, "m", {{"zeta", 1}, {"alpha", ""}, {"core", std::int32_t{3}}}},
       "time=T level=info msg=m alpha= core=3 zeta=1\n"},
      {"fixed keys renamed",
       {kAugust14, kInfo, "m", {{"level", "info"}, {"path", "./log"}, {"msg", "x"}, {"time", "t"}}},
       "time=T level=info msg=m fields.level=info fields.msg=x fields.time=t path=./log\n"},
      {"quotes and controls escaped",
       {kAugust14, kError, "m", {{"error", "say \"hi\"\\\n\x1b[2J"}}},
       "time=T level=error msg=m error=\"say \\\"hi\\\"\\\\\\n\\x1b[2J\"\n"},
      {"characters kept bare", {kAugust14, kInfo, "a-b.c_d/e@f^g+h", {}}, "time=T level=info msg=a-b.c_d/e@f^g+h\n"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE attaches the case name to any failure, since every case goes through the one
    // EXPECT_EQ below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatPlain(c.entry, "T"), c.expected);
  }
}

// Worked: 08:45:21 UTC plus eight hours is 16:45:21+08:00, and minus three hours is
// 05:45:21-03:00. UTC itself is written as Z, not +00:00. The plain form quotes the RFC 3339 time
// text.
TEST(LineFormat, TimestampsFollowTheLocalZone) {
  {
    // The inner block ends this zone before the others are set, so each ScopedTimeZone restores TZ
    // in the reverse order of its creation.
    ScopedTimeZone zone("Asia/Shanghai");
    EXPECT_EQ(Rfc3339Time(kAugust14), "2025-08-14T16:45:21+08:00");
    EXPECT_EQ(ConsoleTime(kAugust14), "2025-08-14 16:45:21");
    EXPECT_EQ(FormatPlain({kAugust14, kInfo, "x", {}}, Rfc3339Time(kAugust14)),
              "time=\"2025-08-14T16:45:21+08:00\" level=info msg=x\n");
  }
  ScopedTimeZone utc("UTC");
  EXPECT_EQ(Rfc3339Time(kAugust14), "2025-08-14T08:45:21Z");
  // utc is still alive here; west overrides it and puts UTC back when it goes, and then utc
  // restores whatever TZ held before the test.
  ScopedTimeZone west("America/Sao_Paulo");
  EXPECT_EQ(Rfc3339Time(kAugust14), "2025-08-14T05:45:21-03:00");
}

// The console form is a four-letter tag coloured by level (33 for warn, 36 for info, 31 for error
// in the later test), then the time in brackets, then the message padded, then the fields sorted
// with coloured keys.
TEST(LineFormat, TerminalFormColoursTagAndKeysAndPadsTheMessage) {
  const Entry entry{kAugust14, kWarn, "slow line", {{"b", "x y"}, {"a", 1}}};
  EXPECT_EQ(FormatTerminal(entry, "2025-08-14 16:45:21"),
            "\x1b[33mWARN\x1b[0m[2025-08-14 16:45:21] slow line" + std::string(35, ' ') +
                "  \x1b[33ma\x1b[0m=1 \x1b[33mb\x1b[0m=\"x y\"\n");
  // Padding counts characters, not bytes. "slow line" is 9 + 35 and the two three-byte characters
  // are 2 + 42, both giving 44. With no fields, the line ends in a single blank.
  const std::string padded = FormatTerminal({kAugust14, kInfo, "挖矿", {}}, "T");
  EXPECT_EQ(padded, "\x1b[36mINFO\x1b[0m[T] 挖矿" + std::string(42, ' ') + " \n");
}

// A carriage return that could overwrite the line, an escape sequence ended by BEL and a two-byte
// C1 control all come out as visible escapes. No raw control reaches the terminal.
TEST(LineFormat, TerminalFormEscapesControlCharactersFromOutside) {
  const std::string line = FormatTerminal({kAugust14, kError, "pool says \x1b]0;owned\x07\r\xc2\x9b", {}}, "T");
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_NE(line.find("pool says \\x1b]0;owned\\a\\r\\u009b"), std::string::npos) << line;
}

// Shortened keeps at most kMaxTextBytes bytes and then notes the full length. The +1 case shows
// that length is 256 (256 + 1 = 257). A cut never splits a UTF-8 character: with 255 a's the
// two-byte character would be split, so it goes whole; with 254 a's the three-byte character and
// the z after it go.
TEST(LineFormat, LongTextsAreCutWithTheirFullLengthNoted) {
  const std::string longest(kMaxTextBytes, 'a');
  const std::pair<std::string, std::string> cases[] = {
      {longest, longest},
      {longest + "b", longest + "... (257 bytes)"},
      {std::string(65536, 'x'), std::string(kMaxTextBytes, 'x') + "... (65536 bytes)"},
      // A two-byte character that the cut would split goes whole.
      {std::string(kMaxTextBytes - 1, 'a') + "\xc3\xa9", std::string(kMaxTextBytes - 1, 'a') + "... (257 bytes)"},
      {std::string(kMaxTextBytes - 2, 'a') + "\xe4\xb8\xad" + "z",
       std::string(kMaxTextBytes - 2, 'a') + "... (258 bytes)"},
  };
  for (const auto& [text, cut] : cases) EXPECT_EQ(Shortened(text), cut) << text.size();

  const std::string huge(65536, 'p');
  const std::string cutHuge = std::string(kMaxTextBytes, 'p') + "... (65536 bytes)";
  // Both the message and each field value are cut, in the plain form here and in the console form
  // below.
  EXPECT_EQ(FormatPlain({kAugust14, kError, huge, {{"error", huge}}}, "T"),
            "time=T level=error msg=\"" + cutHuge + "\" error=\"" + cutHuge + "\"\n");
  EXPECT_EQ(FormatTerminal({kAugust14, kError, huge, {{"error", huge}}}, "T"),
            "\x1b[31mERRO\x1b[0m[T] " + cutHuge + "  \x1b[31merror\x1b[0m=\"" + cutHuge + "\"\n");
}

// EscapeControls leaves printable UTF-8 and double quotes alone, since quoting is left to the line
// forms. It escapes tab, DEL, bytes that are not valid UTF-8, and format characters such as the
// right-to-left override.
TEST(EscapeControls, KeepsPrintableTextAndEscapesTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"中文 ok", "中文 ok"},
      {"tab\there", "tab\\there"},
      {"\x7f", "\\x7f"},
      {"bad \xff utf8", "bad \\xff utf8"},
      {"\xe2\x80\xae" "reversed", "\\u202ereversed"},
      {"quote \" stays", "quote \" stays"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(EscapeControls(in), out);
}

// Only exact lower-case names parse; warning, INFO and the empty string all fall back to info. For
// warn the written names differ from the parsed one: WARN on the console and warning in the plain
// form.
TEST(Level, NamesAreExactLowerCase) {
  const std::pair<const char*, Level> cases[] = {
      {"panic", kPanic}, {"fatal", kFatal}, {"error", kError}, {"warn", kWarn}, {"info", kInfo},
      {"debug", kDebug}, {"trace", kTrace}, {"warning", kInfo}, {"INFO", kInfo}, {"", kInfo},
  };
  for (const auto& [name, level] : cases) EXPECT_EQ(ParseLevel(name), level) << name;
  EXPECT_EQ(ConsoleTag(kWarn), "WARN");
  EXPECT_EQ(PlainName(kWarn), "warning");
}

}  // namespace
}  // namespace client::logging

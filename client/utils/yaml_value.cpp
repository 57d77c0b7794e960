/*
 * Converts between YAML nodes and Value in both directions, and the two directions share
 * ResolvePlain. ValueFromYaml walks a node tree with an explicit stack of OpenCollection frames,
 * resolves plain scalars through ResolvePlain, and bounds depth, alias cycles and expanded size.
 * EmitValue writes a Value through a YAML::Emitter. It routes every text and map key through
 * EmitText, which quotes a text whenever ResolvePlain would read it back as something other than
 * that text.
 */
#include "utils/yaml_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/utf8.h"

namespace client::utils {
namespace {

// Empty text counts as null, so a plain empty scalar such as "key:" reads as nil.
bool IsNullText(const std::string& s) { return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL"; }

// Only these three spellings of each word match; "yes" or "tRUE" stay text here.
std::optional<bool> BoolText(const std::string& s) {
  if (s == "true" || s == "True" || s == "TRUE") return true;
  if (s == "false" || s == "False" || s == "FALSE") return false;
  return std::nullopt;
}

// Texts that older YAML readers take for booleans; quoted when written.
bool IsLegacyBoolText(const std::string& s) {
  static constexpr std::string_view kWords[] = {"y",  "Y",  "yes", "Yes", "YES", "n",   "N",   "no",
                                                "No", "NO", "on",  "On",  "ON",  "off", "Off", "OFF"};
  return std::ranges::find(kWords, s) != std::end(kWords);
}

// Skips an optional sign and a run of digits from `i`; returns the digit count.
std::size_t Digits(const std::string& s, std::size_t& i) {
  // Advances i past digits only and returns how many; callers skip a sign first with SkipSign.
  const std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i - start;
}

std::size_t SkipSign(const std::string& s) { return !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0; }

// The whole text must be an optional sign then digits. std::from_chars rejects a leading '+', so
// begin steps over it but keeps a '-'. A value beyond int64_t but within uint64_t, such as
// 18446744073709551615, becomes unsigned. One beyond both, such as 18446744073709551616 or
// -9223372036854775809 (the '-' fails the unsigned parse), falls back to a double.
std::optional<Value> IntegerText(const std::string& s) {
  std::size_t i = SkipSign(s);
  if (Digits(s, i) == 0 || i != s.size()) return std::nullopt;
  const char* begin = s.data() + (s[0] == '+');
  std::int64_t n = 0;
  if (std::from_chars(begin, s.data() + s.size(), n).ec == std::errc{}) return Value(n);
  std::uint64_t u = 0;
  if (std::from_chars(begin, s.data() + s.size(), u).ec == std::errc{}) return Value(u);
  return Value(std::strtod(s.c_str(), nullptr));
}

// [-+]? ( .digits | digits [. digits?] ) ( [eE] [-+]? digits )?
bool IsDecimalNumber(const std::string& s) {
  // Accepts "1.", ".5" and "+2e-3"; rejects ".", "e3" and "1e", since one side of the point and
  // any exponent need digits.
  std::size_t i = SkipSign(s);
  const std::size_t whole = Digits(s, i);
  std::size_t fraction = 0;
  if (i < s.size() && s[i] == '.') fraction = Digits(s, ++i);
  if (whole == 0 && fraction == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (Digits(s, i) == 0) return false;
  }
  return i == s.size();
}

std::optional<double> FloatText(const std::string& s) {
  if (IsDecimalNumber(s)) return std::strtod(s.c_str(), nullptr);
  const std::string_view unsigned_part = std::string_view(s).substr(SkipSign(s));
  // Only infinity takes a sign: "-.inf" gives -HUGE_VAL, while "-.nan" matches nothing and stays
  // text.
  if (unsigned_part == ".inf" || unsigned_part == ".Inf" || unsigned_part == ".INF") return s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return std::numeric_limits<double>::quiet_NaN();
  return std::nullopt;
}

// Order matters: null first so "" is nil, booleans before numbers, and integers before floats so
// "10" stays an integer while "10.0" becomes a double. Anything unmatched is kept as the text
// itself.
Value ResolvePlain(const std::string& s) {
  if (IsNullText(s)) return Value{};
  if (auto b = BoolText(s)) return *b;
  if (auto i = IntegerText(s)) return *i;
  if (auto d = FloatText(s)) return *d;
  return s;
}

// NaN and infinities use the .nan and .inf spellings that FloatText reads back; finite values go
// through FormatDouble.
void EmitDouble(YAML::Emitter& out, double x) {
  if (std::isnan(x)) {
    out << ".nan";
  } else if (std::isinf(x)) {
    out << (x > 0 ? ".inf" : "-.inf");
  } else {
    out << FormatDouble(x);
  }
}

// One open sequence or mapping of the walk: the node, where its iteration
// stands, what it has given so far, and the key it goes under in its parent.
struct OpenCollection {
  YAML::Node node;
  // Advanced before its child is handled, so the frame resumes after that child once a pushed
  // frame for it closes.
  YAML::const_iterator next;
  // Empty for the root and for sequence items; Add ignores it there.
  std::string key;
  // Only list is filled for a sequence and only entries for a mapping; Close picks by the node's
  // kind.
  List list;
  Entries entries;
};

// What a value costs before its text: its own size.
constexpr std::size_t kNodeBytes = sizeof(Value);

bool IsCollection(const YAML::Node& node) { return node.IsSequence() || node.IsMap(); }

std::string Where(const YAML::Node& node) {
  // yaml-cpp marks count from zero; one is added so the text gives 1-based positions.
  const YAML::Mark mark = node.Mark();
  return "line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
}

Value Leaf(const YAML::Node& node) {
  // A null or undefined node gives nil. A scalar tagged "!" keeps its text as is, even "12" or
  // "true".
  if (!node.IsScalar()) return Value{};
  return IsPlainScalar(node) ? ResolvePlain(node.Scalar()) : Value(node.Scalar());
}

OpenCollection Open(const YAML::Node& node, std::string key) {
  // Iterates through the const view so the iterator matches the const_iterator kept in the frame.
  return {node, std::as_const(node).begin(), std::move(key), {}, {}};
}

Value Close(OpenCollection& collection) {
  if (collection.node.IsMap()) return Map(std::move(collection.entries));
  return std::move(collection.list);
}

// A later duplicate key replaces an earlier one.
void Add(OpenCollection& parent, std::string key, Value value) {
  if (parent.node.IsMap()) {
    parent.entries.insert_or_assign(std::move(key), std::move(value));
  } else {
    // In a sequence the key is ignored and items keep document order.
    parent.list.push_back(std::move(value));
  }
}

// Code points outside what YAML can print, and line breaks: a plain scalar
// would lose them (a trailing carriage return ends the line), a double-quoted
// one escapes them.
bool NeedsQuotes(char32_t cp) { return (cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp <= 0x9F); }

// Unicode's noncharacters, which the YAML writer replaces when it quotes.
bool IsNoncharacter(char32_t cp) { return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE; }

// Whether the text must be quoted, or why it cannot be written at all.
std::expected<bool, std::string> TextNeedsQuotes(const std::string& text) {
  bool quote = false;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t length = DecodeUtf8(text, i, cp);
    // i is the byte offset where decoding failed, so the message points into the raw text.
    if (length == 0) return std::unexpected("text is not valid UTF-8 at byte " + std::to_string(i));
    if (IsNoncharacter(cp)) {
      char name[16];
      // Prints at least four uppercase hex digits, so 0x1FFFE gives "U+1FFFE".
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
      return std::unexpected(std::string("text holds the noncharacter ") + name + ", which YAML cannot keep");
    }
    quote |= NeedsQuotes(cp);
    i += length;
  }
  // Quoted when a character needs escaping, when the plain text would resolve to anything but text
  // ("", "~", "12", "true", ".inf"), or when older readers would take it as a boolean, as with
  // "yes".
  return quote || !ResolvePlain(text).As<std::string>() || IsLegacyBoolText(text);
}

}  // namespace

// Any tag other than "!", including an explicit one, still counts as plain and resolves by its
// text.
bool IsPlainScalar(const YAML::Node& node) { return node.IsScalar() && node.Tag() != "!"; }

std::expected<Value, std::string> ValueFromYaml(const YAML::Node& root) {
  // A scalar, null or undefined root returns its leaf at once with no size check. Otherwise each
  // turn either closes the top frame into its parent or takes its next child. A leaf child is
  // added at once and a collection child gets its own frame, so call depth never grows with
  // nesting.
  if (!IsCollection(root)) return Leaf(root);
  // The root counts one node, and each child adds kNodeBytes plus its key and scalar text, so an
  // alias met n times counts n times. For {a: bc} the total is 2 * kNodeBytes + 3.
  std::size_t size = kNodeBytes;
  std::vector<OpenCollection> open;
  open.push_back(Open(root, {}));
  for (;;) {
    OpenCollection& top = open.back();
    // The top frame is finished; its value goes into the parent under the key saved when the frame
    // was pushed.
    if (top.next == std::as_const(top.node).end()) {
      Value done = Close(top);
      // The key is moved out before pop_back, which destroys the frame that top refers to.
      std::string key = std::move(top.key);
      open.pop_back();
      // Only the root's frame closes onto an empty stack, so its value is the result.
      if (open.empty()) return done;
      Add(open.back(), std::move(key), std::move(done));
      continue;
    }
    const bool inMap = top.node.IsMap();
    std::string key = inMap ? top.next->first.Scalar() : std::string();
    const YAML::Node child = inMap ? top.next->second : YAML::Node(*top.next);
    ++top.next;
    size += kNodeBytes + key.size() + (child.IsScalar() ? child.Scalar().size() : 0);
    if (size > kMaxYamlExpandedBytes) {
      return std::unexpected("aliases expand the value beyond " + std::to_string(kMaxYamlExpandedBytes) +
                             " bytes at " + Where(child));
    }
    if (!IsCollection(child)) {
      Add(top, std::move(key), Leaf(child));
      continue;
    }
    // A child that is the same node as an open ancestor can only be reached through an alias
    // pointing back up, and walking it would never end.
    if (std::ranges::any_of(open, [&](const OpenCollection& c) { return c.node.is(child); })) {
      return std::unexpected("alias cycle through the node at " + Where(child));
    }
    // At most kMaxYamlDepth frames are open at once, the root's included.
    if (open.size() >= kMaxYamlDepth) {
      return std::unexpected("nesting deeper than " + std::to_string(kMaxYamlDepth) + " at " + Where(child));
    }
    // push_back may reallocate and invalidate top, which is fetched anew at the start of each
    // turn.
    open.push_back(Open(child, std::move(key)));
  }
}

// The check runs before anything is written, so a refused text leaves the emitter untouched.
std::expected<void, std::string> EmitText(YAML::Emitter& out, const std::string& text) {
  const auto quote = TextNeedsQuotes(text);
  if (!quote) return std::unexpected(quote.error());
  if (*quote) out << YAML::DoubleQuoted;
  out << text;
  return {};
}

// Recurses into lists and maps and returns the first EmitText failure unchanged. Any BeginSeq or
// BeginMap already written then stays open.
std::expected<void, std::string> EmitValue(YAML::Emitter& out, const Value& value) {
  if (value.IsNil()) {
    out << YAML::Null;
  } else if (auto* s = value.As<std::string>()) {
    return EmitText(out, *s);
  } else if (auto* b = value.As<bool>()) {
    // Written as the plain words that BoolText reads back as booleans.
    out << (*b ? "true" : "false");
  } else if (auto* d = value.As<double>()) {
    EmitDouble(out, *d);
  } else if (auto* f = value.As<float>()) {
    // A float is widened to double, so it gets the same .nan and .inf spellings.
    EmitDouble(out, *f);
  } else if (auto* list = value.As<List>()) {
    if (list->empty()) out << YAML::Flow;  // "key: []" on one line
    out << YAML::BeginSeq;
    for (const auto& item : *list) {
      if (auto written = EmitValue(out, item); !written) return written;
    }
    out << YAML::EndSeq;
  } else if (auto* map = value.As<Map>()) {
    if (map->Size() == 0) out << YAML::Flow;  // "key: {}" on one line
    out << YAML::BeginMap;
    // Keys go through EmitText too, so a key such as "true" or "1" is quoted.
    for (const auto& [key, item] : map->entries()) {
      out << YAML::Key;
      if (auto written = EmitText(out, key); !written) return written;
      out << YAML::Value;
      if (auto written = EmitValue(out, item); !written) return written;
    }
    out << YAML::EndMap;
  } else if (value.As<Bytes>()) {
    // Bytes are written as the text ToString gives them, quoted by the same rules as any text.
    return EmitText(out, ToString(value));
  } else {
    out << ToString(value);  // integers
  }
  return {};
}

}  // namespace client::utils

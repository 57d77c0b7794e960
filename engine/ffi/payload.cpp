/*
 * Decodes the mining task's JSON text into a NewMiningTaskPayload with a single-pass Reader, and
 * renders a payload for diagnostics. decode_mining_payload turns the bytes into text, repaired
 * first when they are not valid UTF-8, and hands that text to Reader::read_payload. read_payload
 * picks the object form or the array form from the first non-blank character. Known fields go
 * through read_field into the payload, while unknown object members go through skip_value, which
 * walks any nesting with an explicit stack. Any fault surfaces as false from a Reader method and
 * as nullopt from read_payload.
 */
#include "ffi/payload.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ffi/utf8.h"
#include "vm/debug.h"

namespace ffi::payload {

namespace {

// The first five values line up with the indices of kFieldNames, so a cast from an index to a
// Field is exact; Extra stands for every other key.
enum class Field : uint8_t { JobId, BlockHeader, Version, Target, PowLen, Extra };

constexpr std::array<std::string_view, 5> kFieldNames = {"job_id", "block_header", "version", "target",
                                                         "pow_len"};

// A linear lookup: "target" matches index 3 and yields Field::Target, while an unknown key such as
// "nonce", or a differently cased "Target", yields Field::Extra.
Field field_named(std::string_view key) {
  for (size_t i = 0; i < kFieldNames.size(); ++i) {
    if (key == kFieldNames[i]) return static_cast<Field>(i);
  }
  return Field::Extra;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes a code point as 1 to 4 bytes chosen by its range. For example, U+00E9 takes the two-byte
// branch: 0xC0|3 gives 0xC3, then 0x80|0x29 gives 0xA9. Its input comes from
// read_escaped_code_point, so it never exceeds 0x10FFFF and is never a surrogate.
void append_utf8(std::string& out, uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | code_point >> 6);
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | code_point >> 12);
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code_point >> 18);
    out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// One pass over the text; every read_* and skip_* leaves the cursor after what
// it read and answers false on a fault, after which the reader is abandoned.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The whole text must be one object or one array, with only whitespace around it. A bare scalar,
  // empty text or trailing characters give nullopt.
  std::optional<NewMiningTaskPayload> read_payload() {
    skip_whitespace();
    NewMiningTaskPayload payload;
    bool read = false;
    if (peek() == '{') read = read_object(payload);
    else if (peek() == '[') read = read_array(payload);
    if (!read) return std::nullopt;
    skip_whitespace();
    if (at_ != text_.size()) return std::nullopt;
    return payload;
  }

 private:
  // Returns '\0' past the end of the text. No caller looks for '\0', so reaching the end stops
  // loops and fails checks without separate bounds tests.
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool at_end() const { return at_ >= text_.size(); }

  bool consume(char c) {
    if (at_end() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  void skip_whitespace() {
    while (!at_end() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
  }

  bool read_object(NewMiningTaskPayload& payload) {
    ++at_;
    std::array<bool, 5> seen{};
    std::string key;
    skip_whitespace();
    // An empty object gets past this point but then fails the seen check below, because no field
    // was read.
    if (peek() != '}') {
      do {
        skip_whitespace();
        if (!read_string(key)) return false;
        skip_whitespace();
        if (!consume(':')) return false;
        skip_whitespace();
        const Field field = field_named(key);
        if (field == Field::Extra) {
          // The value of an unknown key is validated and dropped; unknown keys may repeat.
          if (!skip_value()) return false;
        } else {
          bool& was_seen = seen[static_cast<size_t>(field)];
          // A known key that appears a second time fails the whole object.
          if (was_seen || !read_field(field, payload)) return false;
          was_seen = true;
        }
        skip_whitespace();
      } while (consume(','));
    }
    if (!consume('}')) return false;
    for (const bool field_seen : seen) {
      if (!field_seen) return false;
    }
    return true;
  }

  bool read_array(NewMiningTaskPayload& payload) {
    // Reads exactly five elements in Field order. A missing element or a sixth one leaves a
    // character other than the ',' or ']' that is expected there.
    ++at_;
    for (size_t i = 0; i < kFieldNames.size(); ++i) {
      skip_whitespace();
      if (i != 0 && !consume(',')) return false;
      skip_whitespace();
      if (!read_field(static_cast<Field>(i), payload)) return false;
    }
    skip_whitespace();
    return consume(']');
  }

  bool read_field(Field field, NewMiningTaskPayload& payload) {
    switch (field) {
      case Field::JobId: return read_u64(payload.job_id);
      case Field::BlockHeader: return read_string(payload.block_header);
      case Field::Version: return read_string(payload.version);
      case Field::Target: return read_string(payload.target);
      case Field::PowLen: return read_u64(payload.pow_len);
      case Field::Extra: break;
    }
    return false;
  }

  bool read_u64(uint64_t& value) {
    if (!is_digit(peek())) return false;
    const size_t start = at_;
    value = 0;
    while (is_digit(peek())) {
      const auto digit = static_cast<uint64_t>(text_[at_] - '0');
      // Checks for overflow before multiplying. At value 1844674407370955161, the digit 5 passes
      // and gives 2^64-1, while the digit 6 fails.
      if (value > (UINT64_MAX - digit) / 10) return false;
      value = value * 10 + digit;
      ++at_;
    }
    // Leading zeros are refused only after the whole run of digits is read: "0" passes, "07"
    // fails.
    if (text_[start] == '0' && at_ - start > 1) return false;
    // A fraction or exponent makes it another kind of number.
    return peek() != '.' && peek() != 'e' && peek() != 'E';
  }

  bool read_string(std::string& out) {
    out.clear();
    if (!consume('"')) return false;
    while (!at_end()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // JSON requires control characters below 0x20 to be escaped, so an unescaped one fails the
      // string.
      if (static_cast<uint8_t>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return false;
      switch (text_[at_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          const auto code_point = read_escaped_code_point();
          if (!code_point) return false;
          append_utf8(out, *code_point);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  // After "\u": four hex digits, and for a high surrogate the "\u" of its low
  // surrogate as well.
  std::optional<uint32_t> read_escaped_code_point() {
    const auto unit = read_hex4();
    if (!unit) return std::nullopt;
    // A low surrogate with no high surrogate before it is refused. Any unit outside the
    // high-surrogate range is itself the code point.
    if (*unit >= 0xDC00 && *unit <= 0xDFFF) return std::nullopt;
    if (*unit < 0xD800 || *unit > 0xDBFF) return *unit;
    if (!consume('\\') || !consume('u')) return std::nullopt;
    const auto low = read_hex4();
    if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
    return 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
  }

  std::optional<uint32_t> read_hex4() {
    if (text_.size() - at_ < 4) return std::nullopt;
    uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[at_++]);
      if (digit < 0) return std::nullopt;
      unit = unit << 4 | static_cast<uint32_t>(digit);
    }
    return unit;
  }

  bool skip_number() {
    // Checks the JSON number grammar without converting the value: an optional minus, then a lone
    // 0 or a run of digits, then an optional fraction and exponent. "-01" and "1." fail, while
    // "-0.5e+3" passes.
    consume('-');
    if (consume('0')) {
      if (is_digit(peek())) return false;
    } else if (!skip_digits()) {
      return false;
    }
    if (consume('.') && !skip_digits()) return false;
    if (consume('e') || consume('E')) {
      if (!consume('+')) consume('-');
      if (!skip_digits()) return false;
    }
    return true;
  }

  bool skip_digits() {
    const size_t start = at_;
    while (is_digit(peek())) ++at_;
    return at_ > start;
  }

  bool skip_literal() {
    // Matches only a prefix, so for "nullx" it consumes "null" and leaves "x", which the enclosing
    // object then rejects.
    for (const std::string_view literal : {"true", "false", "null"}) {
      if (text_.substr(at_).starts_with(literal)) {
        at_ += literal.size();
        return true;
      }
    }
    return false;
  }

  bool skip_scalar() {
    const char c = peek();
    if (c == '"') return read_string(scratch_);
    if (c == '-' || is_digit(c)) return skip_number();
    return skip_literal();
  }

  // A member key and its colon, inside a skipped object.
  bool skip_key() {
    skip_whitespace();
    if (!read_string(scratch_)) return false;
    skip_whitespace();
    return consume(':');
  }

  // Any well-formed value, its depth kept on an explicit stack of the open
  // containers ('{' or '[') rather than on the native stack.
  bool skip_value() {
    // open holds one character per container not yet closed. Each pass of the outer loop reads one
    // value; when a container is opened and not empty, an object's first key is consumed before
    // the next pass.
    std::vector<char> open;
    while (true) {
      skip_whitespace();
      const char c = peek();
      if (c == '{' || c == '[') {
        ++at_;
        skip_whitespace();
        // A container that closes at once counts as a complete value and falls through to the
        // closing loop. Otherwise it is pushed, and for an object its first key is read, so the
        // next pass starts at a value.
        if (!consume(c == '{' ? '}' : ']')) {
          open.push_back(c);
          if (c == '{' && !skip_key()) return false;
          continue;
        }
      } else if (!skip_scalar()) {
        return false;
      }
      // After a value: close containers until one expects another value.
      while (true) {
        if (open.empty()) return true;
        skip_whitespace();
        const bool in_object = open.back() == '{';
        if (consume(',')) {
          if (in_object && !skip_key()) return false;
          break;
        }
        if (!consume(in_object ? '}' : ']')) return false;
        open.pop_back();
      }
    }
  }

  // This view does not own the text, so the text must outlive the Reader. decode_mining_payload
  // keeps it alive for the whole read_payload call.
  std::string_view text_;
  size_t at_ = 0;
  std::string scratch_;
};

}  // namespace

std::optional<NewMiningTaskPayload> decode_mining_payload(std::span<const uint8_t> bytes) {
  // Valid UTF-8 is read in place through a view of the bytes; otherwise a repaired string is built
  // and read.
  if (utf8::is_valid(bytes)) {
    return Reader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())).read_payload();
  }
  const std::string text = utf8::from_lossy(bytes);
  return Reader(text).read_payload();
}

std::string debug_string(const NewMiningTaskPayload& payload) {
  using vm::debug::Debug;
  return Debug::record("NewMiningTaskPayload", {{"job_id", Debug::leaf(std::to_string(payload.job_id))},
                                                {"block_header", Debug::quoted(payload.block_header)},
                                                {"version", Debug::quoted(payload.version)},
                                                {"target", Debug::quoted(payload.target)},
                                                {"pow_len", Debug::leaf(std::to_string(payload.pow_len))}})
      .render();
}

}  // namespace ffi::payload

#include "utils/value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace client::utils {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Decimal text with an optional sign for the signed results and none for the
// unsigned ones; nothing else (no blanks, no other base). Out of range gives 0.
template <class Int>
Int ParseDecimal(std::string_view text) {
  if constexpr (std::is_signed_v<Int>) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
  }
  if (text.empty() || (std::is_unsigned_v<Int> && text[0] == '-')) return 0;
  Int out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc{} || end != text.data() + text.size()) return 0;
  return out;
}

// x + 0.0001 truncated toward zero, so 2.9999999999 reads as 3. NaN and
// values outside [lo, hi) give 0 instead of undefined behaviour.
template <class Int>
Int TruncateDouble(double x) {
  const double y = std::trunc(x + 0.0001);
  constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max()) + 1.0;
  if (!(y >= lo && y < hi)) return 0;
  return static_cast<Int>(y);
}

// The bit pattern of a double's truncation, for the unsigned results: negative
// values wrap like the signed rows of the conversion table.
std::uint64_t TruncateDoubleBits(double x) {
  if (x + 0.0001 < 0) return static_cast<std::uint64_t>(TruncateDouble<std::int64_t>(x));
  return TruncateDouble<std::uint64_t>(x);
}

template <class Int>
std::string Decimal(Int x) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, end);
}

template <class Float>
std::string FormatFloat(Float x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  char buf[400];  // the longest fixed form of a double is 309 digits plus sign
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  return std::string(buf, end);
}

std::string BytesText(const Bytes& bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += Decimal(bytes[i]);
  }
  return out + "]";
}

// The one table behind every integer conversion: each kind is read as a
// 64-bit pattern (signed) or a value; the caller narrows.
struct Wide {
  std::uint64_t bits = 0;
  bool ok = false;
};

Wide WideFromInt(const Value& value, bool wantSigned) {
  return std::visit(
      Overloaded{
          [](std::int64_t x) { return Wide{static_cast<std::uint64_t>(x), true}; },
          [](std::uint64_t x) { return Wide{x, true}; },
          [](std::int32_t x) { return Wide{static_cast<std::uint64_t>(static_cast<std::int64_t>(x)), true}; },
          [](std::uint32_t x) { return Wide{x, true}; },
          [wantSigned](double x) {
            return Wide{wantSigned ? static_cast<std::uint64_t>(TruncateDouble<std::int64_t>(x))
                                   : TruncateDoubleBits(x),
                        true};
          },
          [](const auto&) { return Wide{}; },
      },
      value.v);
}

}  // namespace

std::string FormatDouble(double x) { return FormatFloat(x); }

std::string ToString(const Value& value) {
  return std::visit(Overloaded{
                        [](const Nil&) -> std::string { return "<nil>"; },
                        [](const std::string& s) { return s; },
                        [](bool b) -> std::string { return b ? "true" : "false"; },
                        [](float f) { return FormatFloat(f); },
                        [](double d) { return FormatFloat(d); },
                        [](const Bytes& b) { return BytesText(b); },
                        [](const Map& m) { return "map[" + m.ToKey(":", " ") + "]"; },
                        [](const List& l) {
                          std::string out = "[";
                          for (std::size_t i = 0; i < l.size(); ++i) {
                            if (i) out += ' ';
                            out += ToString(l[i]);
                          }
                          return out + "]";
                        },
                        [](auto x) { return Decimal(x); },
                    },
                    value.v);
}

std::int64_t ToInt(const Value& value) { return ToInt64(value); }

std::int64_t ToInt64(const Value& value) {
  if (auto* s = value.As<std::string>()) return ParseDecimal<std::int64_t>(*s);
  return static_cast<std::int64_t>(WideFromInt(value, true).bits);
}

std::int32_t ToInt32(const Value& value) {
  if (auto* s = value.As<std::string>()) return ParseDecimal<std::int32_t>(*s);
  if (auto* d = value.As<double>()) return TruncateDouble<std::int32_t>(*d);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(WideFromInt(value, true).bits));
}

std::uint32_t ToUint32(const Value& value) {
  if (auto* s = value.As<std::string>()) return ParseDecimal<std::uint32_t>(*s);
  return static_cast<std::uint32_t>(WideFromInt(value, false).bits);
}

std::uint64_t ToUint64(const Value& value) {
  if (auto* s = value.As<std::string>()) return ParseDecimal<std::uint64_t>(*s);
  return WideFromInt(value, false).bits;
}

}  // namespace client::utils

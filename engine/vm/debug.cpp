/*
 * Renders Debug trees as text by a recursive walk. Leaves print their text. Tuples, records and
 * lists print their name and brackets, then their fields, separated by ", " on one line or, in the
 * alternate form, each on its own indented line followed by ",".
 */
#include "vm/debug.h"

namespace vm::debug {
namespace {

// Four spaces per nesting level, so depth 2 gives eight spaces.
void indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth) * 4, ' '); }

void render_into(std::string& out, const Debug& node, bool alternate, int depth) {
  if (node.shape == Debug::Shape::Leaf) {
    out += node.name;
    return;
  }
  const bool record = node.shape == Debug::Shape::Record;
  const bool list = node.shape == Debug::Shape::List;
  out += node.name;
  if (record) out += " ";
  // Only a record puts a space before its bracket: Name { a: x }, but Name(a) and [x].
  out += list ? "[" : record ? "{" : "(";
  const char* close = list ? "]" : record ? "}" : ")";
  // A node with no fields closes at once: Name(), Name {} or [].
  if (node.fields.empty()) {
    out += close;
    return;
  }
  bool first = true;
  for (const auto& [name, value] : node.fields) {
    if (alternate) {
      out += "\n";
      indent(out, depth + 1);
    } else {
      // On one line a record's first field follows a space after "{" and each later field follows
      // ", ".
      out += first ? (record ? " " : "") : ", ";
    }
    first = false;
    if (record) out += name + ": ";
    render_into(out, value, alternate, depth + 1);
    if (alternate) out += ",";
  }
  // The alternate form puts the closing bracket on its own line at the parent's indent; a one-line
  // record closes with " }".
  if (alternate) {
    out += "\n";
    indent(out, depth);
  } else if (record) {
    out += " ";
  }
  out += close;
}

// Tuples and lists keep fields with empty names, because only records print names.
std::vector<std::pair<std::string, Debug>> unnamed(std::vector<Debug> items) {
  std::vector<std::pair<std::string, Debug>> fields;
  for (auto& item : items) fields.emplace_back(std::string(), std::move(item));
  return fields;
}

}  // namespace

Debug Debug::tuple(std::string name, std::vector<Debug> items) {
  return {Shape::Tuple, std::move(name), unnamed(std::move(items))};
}
Debug Debug::record(std::string name, std::vector<std::pair<std::string, Debug>> fields) {
  return {Shape::Record, std::move(name), std::move(fields)};
}
Debug Debug::list(std::vector<Debug> items) { return {Shape::List, "", unnamed(std::move(items))}; }

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x20 || byte == 0x7F) {
          constexpr std::string_view kDigits = "0123456789abcdef";
          out += "\\u{";
          if (byte >= 16) out += kDigits[byte >> 4];
          out += kDigits[byte & 15];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

Debug Debug::quoted(std::string_view text) { return leaf(quoted_text(text)); }

Debug Debug::bytes(std::span<const uint8_t> bytes) {
  std::vector<Debug> items;
  // Each byte becomes a decimal leaf, so {0, 255} renders as [0, 255].
  for (const uint8_t byte : bytes) items.push_back(leaf(std::to_string(byte)));
  return list(std::move(items));
}

std::string Debug::render(bool alternate) const {
  std::string out;
  render_into(out, *this, alternate, 0);
  return out;
}

}  // namespace vm::debug

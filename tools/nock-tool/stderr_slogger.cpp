#include "stderr_slogger.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "vm/mug.h"

namespace nock_tool {
namespace {

using vm::noun::Noun;

constexpr uint64_t TERM_LEAF = 0x6661656c;
constexpr uint64_t TERM_ROSE = 0x65736f72;
constexpr uint64_t TERM_PALM = 0x6d6c6170;

using Rendered = std::expected<void, std::string>;

void append_atom(std::string& out, Noun atom) {
  const vm::noun::Atom value = atom.as_atom_unchecked();
  const auto words = value.as_bitslice().words();
  const auto* bytes = reinterpret_cast<const char*>(words.data());
  out.append(bytes, vm::mug::met3_usize(value));
}

Rendered append_tape(std::string& out, Noun tape) {
  for (; tape.is_cell(); tape = tape.as_cell_unchecked().tail()) {
    const Noun item = tape.as_cell_unchecked().head();
    if (!item.is_direct() || item.raw() > 255) return std::unexpected(std::string("bad tape"));
    out.push_back(static_cast<char>(item.raw()));
  }
  if (tape.raw() != 0) return std::unexpected(std::string("tape does not end in ~"));
  return {};
}

// The noun at `axis` of `noun`, or none.
std::optional<Noun> at(Noun noun, uint64_t axis) {
  const auto found = noun.raw_slot(vm::noun::Atom(vm::noun::D(axis)));
  if (!found) return std::nullopt;
  return *found;
}

}  // namespace

std::expected<std::string, std::string> render_tank(Noun tank, uint64_t limit) {
  // Pending work, last first: a tank to render, or text to append.
  struct Work {
    bool is_tank;
    Noun noun;
  };
  std::string out;
  std::vector<Work> work{{true, tank}};
  const auto malformed = [](const char* what) { return std::unexpected(std::string(what)); };
  while (!work.empty()) {
    if (out.size() > limit) return std::unexpected("text longer than " + std::to_string(limit) + " bytes");
    const Work next = work.back();
    work.pop_back();
    if (!next.is_tank || next.noun.is_atom()) {
      if (next.noun.is_atom()) {
        append_atom(out, next.noun);
      } else if (const auto tape = append_tape(out, next.noun); !tape) {
        return std::unexpected(tape.error());
      }
      continue;
    }
    const Noun head = next.noun.as_cell_unchecked().head();
    const Noun body = next.noun.as_cell_unchecked().tail();
    if (head.raw() == TERM_LEAF) {
      work.push_back({false, body});
      continue;
    }
    const bool rose = head.raw() == TERM_ROSE;
    if (!rose && head.raw() != TERM_PALM) return malformed("bad tank");
    // rose: [[p q r] items]; palm: [[p q r s] items].
    const auto separator = at(body, 4);
    const auto open = at(body, 10);
    const auto close = rose ? at(body, 11) : at(body, 23);
    const auto open_more = rose ? std::optional<Noun>() : at(body, 22);
    if (!separator || !open || !close || (!rose && !open_more)) return malformed("bad tank");
    work.push_back({false, *close});
    std::vector<Work> items;
    for (Noun list = body.as_cell_unchecked().tail(); list.is_cell(); list = list.as_cell_unchecked().tail()) {
      if (!items.empty()) items.push_back({false, *separator});
      items.push_back({true, list.as_cell_unchecked().head()});
    }
    work.insert(work.end(), items.rbegin(), items.rend());
    if (open_more) work.push_back({false, *open_more});
    work.push_back({false, *open});
  }
  if (out.size() > limit) return std::unexpected("text longer than " + std::to_string(limit) + " bytes");
  return out;
}

void StderrSlogger::slog(vm::mem::NockStack&, uint64_t, Noun tank) {
  const auto text = render_tank(tank, limit_);
  const std::string line = text ? *text + "\n" : "nock-tool: slog: " + text.error() + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void StderrSlogger::flog(vm::mem::NockStack&, Noun cord) {
  if (!cord.is_atom()) return;
  std::string line;
  append_atom(line, cord);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace nock_tool

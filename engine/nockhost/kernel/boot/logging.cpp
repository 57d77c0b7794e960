/*
 * Installs the process-wide log sink and formats each event as one line. init_default_tracing
 * reads two environment variables, parses the directives into a DirectiveFilter and registers a
 * SpanChain as span dispatcher and a Subscriber as event sink. Every event then reaches
 * Subscriber::on_event, which checks the filter, builds the line in a thread-local buffer with the
 * compact or the default formatter, and writes it under one shared lock. SpanChain keeps each
 * thread's open spans, which only the default format prints before the target.
 */
#include "nockhost/kernel/boot/logging.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "nockhost/kernel/boot/directive_filter.h"
#include "vm/panic.h"
#include "vm/utf8.h"

namespace nockhost::kernel::boot {
namespace {

using vm::log::Level;

// Styling of one level. The letter and compact_colour serve the compact format, while padded
// (always five characters) and default_colour serve the default format. Trace is the only level
// whose two colours differ (36 and 35).
struct LevelStyle {
  char letter;
  std::string_view compact_colour;
  std::string_view padded;
  std::string_view default_colour;
};

// By Level: Error, Warn, Info, Debug, Trace.
constexpr std::array<LevelStyle, 5> STYLES{{
    {'E', "31", "ERROR", "31"},
    {'W', "33", " WARN", "33"},
    {'I', "32", " INFO", "32"},
    {'D', "34", "DEBUG", "34"},
    {'T', "36", "TRACE", "35"},
}};

// Indexes STYLES by the enum's value with no bounds check, so the table's order must stay that of
// Level.
const LevelStyle& style(Level level) { return STYLES[static_cast<size_t>(level)]; }

// A variable counts as set when it exists and holds UTF-8.
std::optional<std::string> variable(const char* name) {
  // A missing variable and one holding invalid UTF-8 both count as unset. For example, NOCK_LOG
  // with bad bytes gives the compact format and the "info" filter.
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  if (!vm::utf8::is_valid(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()))) return std::nullopt;
  return std::string(text);
}

// The first `count` characters (not bytes) of UTF-8 text.
std::string_view leading_characters(std::string_view text, size_t count) {
  size_t end = 0;
  // Each step takes one lead byte, then every following continuation byte (10xxxxxx). For
  // "n\xC3\xA9" and a count of 2, end goes 1, then 2, then 3, giving all three bytes; a count of 1
  // gives "n".
  for (size_t seen = 0; end < text.size() && seen < count; ++seen) {
    ++end;
    while (end < text.size() && (static_cast<uint8_t>(text[end]) & 0xc0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

// The open spans of each thread, innermost last, for the default format.
class SpanChain final : public vm::log::Dispatcher {
 public:
  uint64_t open_span(const vm::log::SpanMetadata& metadata, std::string_view message) override {
    // Ids only need to be unique, so relaxed ordering is enough; they start at 1.
    const uint64_t id = next_id_.fetch_add(1, std::memory_order_relaxed);
    // The span becomes "name{message}:" or "name:", and render joins these with no separator, e.g.
    // "poke{src}:do_poke: ".
    std::string text = metadata.name;
    if (!message.empty()) text.append("{").append(message).append("}");
    open().push_back({id, text.append(":")});
    return id;
  }
  void close_span(uint64_t id) override {
    auto& spans = open();
    // Removal is by id, so spans may close out of order; an id that is not on this thread's list
    // changes nothing.
    std::erase_if(spans, [id](const Open& span) { return span.id == id; });
  }
  // The chain of this thread, with a space after it when it is not empty.
  std::string render() {
    std::string chain;
    for (const Open& span : open()) chain += span.text;
    if (!chain.empty()) chain += ' ';
    return chain;
  }

 private:
  struct Open {
    uint64_t id;
    std::string text;
  };
  // One list per thread, shared by every SpanChain instance, since it lives in a static function.
  static std::vector<Open>& open() {
    thread_local std::vector<Open> spans;
    return spans;
  }
  std::atomic<uint64_t> next_id_{1};
};

enum class Format : uint8_t { Compact, Default };

class Subscriber {
 public:
  Subscriber(Format format, bool colour, DirectiveFilter filter, std::shared_ptr<SpanChain> spans)
      : format_(format), colour_(colour), filter_(std::move(filter)), spans_(std::move(spans)) {}

  void on_event(const vm::log::Event& event) {
    if (!filter_.enabled(event.level, event.target)) return;
    // The buffer is reused across events on this thread, so cleared rather than reallocated.
    thread_local std::string line;
    line.clear();
    if (format_ == Format::Compact) {
      // The compact format shows local wall-clock seconds, whereas the default format takes UTC
      // with microseconds.
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      MinimalFormatter::format_event(line, colour_, event, local);
    } else {
      // Renders the spans of the calling thread, the one that emitted the event.
      format_default_event(line, colour_, event, std::chrono::system_clock::now(), spans_->render());
    }
    write_line(line);
  }

  const DirectiveFilter& filter() const { return filter_; }

 private:
  // One write call under the lock; a failed write drops the line.
  static void write_line(std::string_view line) {
    // One mutex for all subscribers. The flush after each line puts the line out before the lock
    // is released.
    static std::mutex output;
    const std::lock_guard lock(output);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }

  Format format_;
  bool colour_;
  DirectiveFilter filter_;
  std::shared_ptr<SpanChain> spans_;
};

// Set by the first init_default_tracing; exchange makes a second call, from any thread, see true.
std::atomic<bool> installed{false};

}  // namespace

// Splits at every "::" and keeps empty pieces. "a::b::c::d" gives "[a] c::d"; "::x" has two pieces
// and gives "x".
std::string short_target(std::string_view target) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t at = target.find("::", start);
    parts.push_back(target.substr(start, at - start));
    if (at == std::string_view::npos) break;
    start = at + 2;
  }
  if (parts.size() == 1) return std::string(target);
  if (parts.size() == 2) return std::string(parts[1]);
  std::string out = "[";
  // The first piece is cut to two characters, not bytes, so a multi-byte first character stays
  // whole.
  out.append(leading_characters(parts[0], 2)).append("] ");
  out.append(parts[parts.size() - 2]).append("::").append(parts.back());
  return out;
}

// The colour flag is unnamed and unused; escape sequences are always written.
void MinimalFormatter::format_event(std::string& line, bool, const vm::log::Event& event, const std::tm& time) {
  const LevelStyle& level = style(event.level);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H:%M:%S", &time);
  line += "\x1b[";
  line += level.compact_colour;
  line += 'm';
  line += level.letter;
  line += "\x1b[0m \x1b[38;5;246m(";
  line += clock;
  line += ")\x1b[0m ";
  // Kernel print output shows its message in the level's colour with no target.
  if (event.target == "slogger") {
    line += "\x1b[";
    line += level.compact_colour;
    line += 'm';
    line += event.message;
    line += "\x1b[0m\n";
    return;
  }
  line += "\x1b[3;90m";
  line += short_target(event.target);
  line += "\x1b[0m: ";
  line += event.message;
  line += '\n';
}

void format_default_event(std::string& line, bool colour, const vm::log::Event& event,
                          std::chrono::system_clock::time_point time, std::string_view spans) {
  const auto micros = std::chrono::time_point_cast<std::chrono::microseconds>(time);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // When the time cannot be broken down, the line carries "<unknown time>" in place of the stamp.
  if (gmtime_r(&seconds, &utc) == nullptr) {
    line += "<unknown time>";
  } else {
    char stamp[48];
    // The remainder is negative before the epoch, so 1'000'000 is added and the remainder taken
    // again: -1 µs gives 999999. Years beyond 9999 get a leading "+".
    const long fraction = static_cast<long>(micros.time_since_epoch().count() % 1'000'000);
    const int year = utc.tm_year + 1900;
    std::snprintf(stamp, sizeof stamp, "%s%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", year > 9999 ? "+" : "", year,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, (fraction + 1'000'000) % 1'000'000);
    line += stamp;
  }
  line += ' ';
  const LevelStyle& level = style(event.level);
  if (colour) {
    line += "\x1b[";
    line += level.default_colour;
    line += 'm';
    line += level.padded;
    line += "\x1b[0m";
  } else {
    line += level.padded;
  }
  line += ' ';
  line += spans;
  line += event.target;
  line += ": ";
  line += event.message;
  line += '\n';
}

void init_default_tracing(const BootOptions& options) {
  if (installed.exchange(true)) {
    vm::panic("failed to set global default subscriber: a global default trace dispatcher has already been set");
  }
  // Compact unless NOCK_LOG is set (as valid UTF-8) and MINIMAL_LOG_FORMAT is not.
  const bool minimal = variable(MINIMAL_LOG_FORMAT_VARIABLE).has_value();
  const auto directives = variable(LOG_DIRECTIVES_VARIABLE);
  const Format format = minimal || !directives ? Format::Compact : Format::Default;

  std::vector<std::string> refused;
  // Each refused directive produces one line on standard error; the accepted ones still form the
  // filter.
  DirectiveFilter filter = DirectiveFilter::parse(directives.value_or("info"), refused);
  for (const std::string& line : refused) std::fprintf(stderr, "%s\n", line.c_str());

  const auto max_level = filter.max_level();
  auto spans = std::make_shared<SpanChain>();
  // Colour is on for 0 and 1, but only the default format reads it.
  auto subscriber = std::make_shared<Subscriber>(format, options.color < 2, std::move(filter), spans);
  // The dispatcher and sink are registered first, and the max level after. When the filter enables
  // no level at all, the sink is replaced by an empty one.
  vm::log::set_dispatcher(spans);
  vm::log::set_sink([subscriber](const vm::log::Event& event) { subscriber->on_event(event); });
  if (max_level) {
    vm::log::set_max_level(*max_level);
  } else {
    vm::log::set_sink({});
  }
  // Goes through the sink just installed, so it shows only when the filter enables Info for this
  // target.
  vm::log::emit(Level::Info, "nockhost::kernel::boot", "Tracy tracing is disabled");
}

}  // namespace nockhost::kernel::boot

/*
 * Turns the host's tracing options into an interpreter trace set-up. The filter text is split at
 * commas, and the filter type is chosen by which of names and interval are present. A backend, and
 * so a set-up, exists only when one is chosen.
 */
#include "nockhost/kernel/boot/trace_opts.h"

#include <memory>
#include <ranges>
#include <string_view>
#include <vector>

#include "vm/panic.h"
#include "vm/trace/filter.h"
#include "vm/trace/json.h"
#include "vm/trace/tracing_backend.h"

namespace nockhost::kernel::boot {
namespace {

using vm::trace::filter::TraceFilter;

// Every piece between commas is a name, empty ones included, spaces kept.
std::vector<std::string> split_names(std::string_view text) {
  std::vector<std::string> names;
  // No trimming: "a, b" gives "a" and " b", and a leading comma gives an empty name.
  for (const auto piece : std::views::split(text, ',')) names.emplace_back(piece.begin(), piece.end());
  return names;
}

std::unique_ptr<TraceFilter> make_filter(std::optional<std::vector<std::string>> names,
                                         std::optional<uint64_t> interval) {
  using namespace vm::trace::filter;
  // With both options, a call is recorded when it matches a name or falls on the sampling
  // interval.
  if (names && interval) {
    return std::make_unique<SampledPathFilter>(std::move(*names), *interval,
                                               [](bool matched, bool sampled) { return matched || sampled; });
  }
  if (names) return std::make_unique<PathFilter>(std::move(*names));
  if (interval) return std::make_unique<IntervalFilter>(*interval);
  // Neither option: no filter, so every traced call is recorded.
  return nullptr;
}

std::unique_ptr<vm::trace::TraceBackend> make_backend(TraceBackendKind kind) {
  if (kind == TraceBackendKind::Logging) return std::make_unique<vm::trace::tracing_backend::TracingBackend>();
  auto json = vm::trace::json::JsonBackend::create();
  if (!json) {
    // Failing to create the JSON file is fatal for the calling thread.
    vm::panic("Cannot create trace file trace.json: " + vm::trace::debug_string(json.error()));
  }
  return std::move(*json);
}

}  // namespace

std::optional<vm::trace::TraceInfo> trace_info(TraceOpts options) {
  std::optional<std::vector<std::string>> names;
  if (options.filter) names = split_names(*options.filter);
  // The filter is built even when there is no backend, and then dropped with it.
  auto filter = make_filter(std::move(names), options.interval);
  if (!options.backend) return std::nullopt;
  return vm::trace::TraceInfo{make_backend(*options.backend), std::move(filter)};
}

}  // namespace nockhost::kernel::boot

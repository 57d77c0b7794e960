#pragma once
// Which traced calls are recorded. A filter sees the registered path of every
// jet-dashboard core about to run as Nock and answers whether to record it.
// Filters keep counters, so each call of should_trace counts as one call.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vm/noun.h"

namespace vm::trace::filter {

class TraceFilter {
 public:
  virtual ~TraceFilter() = default;
  virtual bool should_trace(noun::Noun path) = 0;
};

// Whether some atom of `path`, searched to a depth of 10, has exactly the bytes
// of one of the names (the atom's bytes without high zero bytes). Each step into
// a tail spends one unit of depth; a head is searched with what is left.
bool path_matches(noun::Noun path, std::span<const std::string> names);

// Passes the 1st, (n+1)th, (2n+1)th ... call. An interval of 0 passes every
// call, like 1.
class IntervalFilter final : public TraceFilter {
 public:
  explicit IntervalFilter(uint64_t interval) : interval_(interval) {}
  bool should_trace(noun::Noun path) override;

 private:
  uint64_t interval_;
  uint64_t counter_ = 0;
};

// Passes a call whose path contains one of the names.
class PathFilter final : public TraceFilter {
 public:
  explicit PathFilter(std::vector<std::string> names) : names_(std::move(names)) {}
  bool should_trace(noun::Noun path) override;

 private:
  std::vector<std::string> names_;
};

// Computes both the path match and the interval sample on every call (the
// counter always advances) and lets `combine(matched, sampled)` decide.
class SampledPathFilter final : public TraceFilter {
 public:
  using Combine = bool (*)(bool matched, bool sampled);
  SampledPathFilter(std::vector<std::string> names, uint64_t interval, Combine combine)
      : names_(std::move(names)), sampler_(interval), combine_(combine) {}
  bool should_trace(noun::Noun path) override;

 private:
  std::vector<std::string> names_;
  IntervalFilter sampler_;
  Combine combine_;
};

}  // namespace vm::trace::filter

#pragma once
// The test-jet list: NOCK_TEST_JETS names jets whose products are checked
// against their formulas on every call, as comma-separated cold paths such as
// "k.138/one/two". Each path becomes the noun a hot-jet row's path becomes,
// [%two [%one [[%k 138] 0]]], so the two compare by noun equality.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "nockhost/noun/slab.h"

namespace nockhost::kernel::boot {

// Entries are split at ",", segments at "/"; empty ones are skipped. A segment
// with exactly one "." is name.version, the version decimal digits after an
// optional "+" up to 2^64 - 1; any other segment is one name. One slab per
// entry, in order. A bad version fails with "Could not parse cold path
// version: " and the reason.
std::expected<std::vector<noun::slab::NounSlab>, std::string> parse_test_jets(std::string_view text);

}  // namespace nockhost::kernel::boot

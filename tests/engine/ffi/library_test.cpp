// The shared library's surface: what it exports, and the calls that take no
// miner.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "engine/ffi/c_interface.h"
#include "ffi/cpu.h"

namespace ffi::testing {
namespace {

std::set<std::string> dynamic_symbols(const std::string& library) {
  const std::string command = "nm -D --defined-only " + library;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::set<std::string> names;
  char line[512];
  while (pipe && fgets(line, sizeof line, pipe.get()) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  return names;
}

TEST(NockFfiLibrary, ExportsExactlyTheBuiltCFunctions) {
  const std::set<std::string> expected = {
      "bytes_to_target_ffi",
      "check_target_ffi",
      "create_nock_miner",
      "free_cpu_affinity_result",
      "free_mining_bytes_result",
      "free_mining_result",
      "free_nock_miner",
      "free_random_nonce_result",
      "free_slab_decode_result",
      "free_slab_encode_result",
      "free_target_bytes_result",
      "free_target_slab_result",
      "nock_miner_cancel",
      "nock_miner_get_cpu_affinity",
      "nock_miner_get_cpu_count",
      "nock_miner_get_logical_cpu_count",
      "nock_miner_get_test_jets_count",
      "nock_miner_is_cancelled",
      "nock_miner_mining",
      "nock_miner_mining_all",
      "nock_miner_mining_once",
      "nock_miner_mining_once_bytes",
      "nock_miner_set_cpu_affinity",
      "nock_miner_set_cpu_affinity_multiple",
      "parse_poke_dig_ffi",
      "random_nonce_ffi",
      "random_nonce_string_ffi",
      "slab_decode_ffi",
      "slab_encode_ffi",
      "target_to_bytes_ffi",
  };
  EXPECT_EQ(dynamic_symbols(NOCK_FFI_LIBRARY), expected);
}

TEST(NockFfiLibrary, ReleaseFunctionsAcceptNull) {
  free_mining_result(nullptr);
  free_mining_bytes_result(nullptr, nullptr);
  free_target_bytes_result(nullptr);
  free_random_nonce_result(nullptr);
  free_slab_encode_result(nullptr);
  free_slab_decode_result(nullptr);
  free_cpu_affinity_result(nullptr);
  free_target_slab_result(nullptr);
}

TEST(NockFfiLibrary, ForeignSlabHandleIsLeftAlone) {
  uint64_t not_a_slab[4] = {1, 2, 3, 4};
  free_target_slab_result(reinterpret_cast<NockSlab*>(not_a_slab));
  EXPECT_EQ(not_a_slab[0], 1u);
}

TEST(NockFfiLibrary, CpuCountsWithoutAControlGroupLimitAreTheThreadsCpus) {
  const uint64_t cpus = cpu::thread_cpu_list()->size();
  EXPECT_EQ(nock_miner_get_cpu_count(), cpus);
  EXPECT_LE(nock_miner_get_logical_cpu_count(), cpus);
  EXPECT_GE(nock_miner_get_logical_cpu_count(), 1u);
}

}  // namespace
}  // namespace ffi::testing

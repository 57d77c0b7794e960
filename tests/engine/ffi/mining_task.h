#pragma once
// Mining tasks for the stand-in kernel, whose answer the version atom picks
// (kernels/standin/kernel.h): the JSON payload, the nouns the kernel echoes,
// and miners of the C interface sized small for tests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ffi/noun_builder.h"
#include "ffi/nock_ffi.h"

namespace ffi::testing {

inline std::vector<uint8_t> standin_jam() {
  std::ifstream file(NOCK_BINARY_DIR "/kernels/kernel.jam", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// [%bn [0xffffffff [0xffffffff 0]]]: every Belt meets it.
inline Noun wide_target(NounSlab& slab) {
  return Cell::new_tuple(slab, {D(0x6e62), D(0xffff'ffff), D(0xffff'ffff), D(0)});
}

struct Task {
  std::string_view mode;
  uint64_t pow_len = 3;

  // The nouns the task's texts hold.
  Noun version(NounSlab& slab) const { return word(slab, mode); }
  Noun header(NounSlab& slab) const { return word(slab, "head"); }
  Noun target(NounSlab& slab) const { return wide_target(slab); }

  std::string json() const {
    NounSlab slab;
    return R"({"job_id":1,"block_header":")" + text_of(header(slab)) + R"(","version":")" + text_of(version(slab)) +
           R"(","target":")" + text_of(target(slab)) + R"(","pow_len":)" + std::to_string(pow_len) + "}";
  }
  // The candidate [version [header [nonce [target pow_len]]]] the engine pokes.
  Noun candidate(NounSlab& slab, Noun nonce) const {
    return Cell::new_tuple(slab, {version(slab), header(slab), nonce, target(slab), D(pow_len)});
  }
};

// NOCK_MEM_RATIO for the miners a test creates: 1% (5 MiB of stack) serves
// the stand-in kernel.
struct SmallStack {
  SmallStack() { setenv("NOCK_MEM_RATIO", "1", 1); }
  ~SmallStack() { unsetenv("NOCK_MEM_RATIO"); }
};

// A miner of the C interface, freed with the test.
struct Miner {
  Miner() : handle(create_nock_miner(-1)) {}
  explicit Miner(int32_t core) : handle(create_nock_miner(core)) {}
  ~Miner() { free_nock_miner(handle); }
  Miner(const Miner&) = delete;
  Miner& operator=(const Miner&) = delete;
  NockMiner* handle;
};

// What nock_miner_mining_once handed over, released with it.
struct Once {
  int32_t status = 99;
  uint8_t* poke = nullptr;
  uint64_t poke_len = 0;
  uint8_t* nonce = nullptr;
  uint64_t nonce_len = 0;

  Once() = default;
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;
  ~Once() {
    if (status != 0) return;
    free_mining_result(poke);
    free_mining_result(nonce);
  }
  std::vector<uint8_t> poke_bytes() const { return {poke, poke + poke_len}; }
  std::vector<uint8_t> nonce_bytes() const { return {nonce, nonce + nonce_len}; }
};

inline void mine_once(NockMiner* miner, const std::string& payload, const std::string& nonce, Once& out) {
  out.status = nock_miner_mining_once(miner, payload.data(), payload.size(), nonce.data(), nonce.size(), &out.poke,
                                      &out.poke_len, &out.nonce, &out.nonce_len);
}

}  // namespace ffi::testing

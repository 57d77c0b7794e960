#pragma once
// Serf threads booted on the stand-in kernel (the jam the build writes) or on
// kernels built for one test, and the requests the tests send them.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "nockhost/app/wire.h"
#include "nockhost/kernel/form/handle.h"
#include "nockhost/noun/slab.h"
#include "prover_jets/hot.h"
#include "standin/kernel.h"
#include "vm/serialization.h"

namespace nockhost::kernel::form::testing {

using noun::slab::NounSlab;
using vm::mem::NockStack;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

inline std::vector<uint8_t> standin_jam() {
  std::ifstream file(NOCK_BINARY_DIR "/kernels/kernel.jam", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The jam of the kernel `make_kernel` builds.
inline std::vector<uint8_t> jam_of(const std::function<Noun(NockStack&)>& make_kernel) {
  NockStack stack(uint64_t{1} << 20, 0);
  NounSlab slab;
  slab.copy_into(make_kernel(stack));
  return slab.jam();
}

// A kernel with the stand-in's load and peek arms and a poke gate running
// `poke_formula` (subject [formula [job core]]).
inline std::vector<uint8_t> kernel_with_poke(const std::function<Noun(NockStack&)>& poke_formula) {
  return jam_of([&](NockStack& stack) {
    using namespace kernels::standin;
    const Noun battery_ = battery(stack, load_arm(stack), peek_arm(stack), arm(stack, poke_formula(stack)));
    return raw_kernel(stack, Cell::new_tuple(stack, {battery_, D(0), D(0)}));
  });
}

inline SerfBootConfig boot_config(std::vector<uint8_t> jam, uint64_t stack_words = uint64_t{1} << 22) {
  SerfBootConfig config{};
  config.kernel_jam = std::move(jam);
  config.prover_hot_state = prover_jets::hot::produce_prover_hot_state();
  config.stack_words = stack_words;
  return config;
}

inline SerfHandle boot(SerfBootConfig config) {
  auto handle = SerfHandle::new_(std::move(config));
  if (!handle) throw std::runtime_error("serf did not boot");
  return std::move(*handle);
}
inline SerfHandle boot(std::vector<uint8_t> jam = standin_jam()) { return boot(boot_config(std::move(jam))); }

inline app::wire::PokeWire mining_wire() { return {"miner", 1, {app::wire::WireTag::text("candidate")}}; }

template <class... Parts>
Noun tuple(NounSlab& slab, Parts... parts) {
  return Cell::new_tuple(slab, {Noun(parts)...});
}
inline Noun text(NounSlab& slab, std::string_view value) { return app::wire::text_atom(slab, value); }

// [mode [%head [nonce [%tgt pow_len]]]]
inline NounSlab cause(std::string_view mode, uint64_t nonce = 7, uint64_t pow_len = 3) {
  NounSlab slab;
  slab.set_root(tuple(slab, text(slab, mode), text(slab, "head"), D(nonce), text(slab, "tgt"), D(pow_len)));
  return slab;
}

inline SerfReplyResult poke(const SerfHandle& handle, std::string_view mode, uint64_t nonce = 7,
                            uint64_t pow_len = 3) {
  return handle.poke(mining_wire(), cause(mode, nonce, pow_len)).wait();
}

// Sends the request `make` builds around a reply sender and waits for the
// answer; none when the request went unanswered.
template <class T, class Make>
std::optional<T> ask(const SerfHandle& handle, Make make) {
  auto [reply, answer] = utils::channel::oneshot<T>();
  const bool sent = handle.request_sender.send(SerfRequest{make(std::move(reply))}).has_value();
  EXPECT_TRUE(sent);
  return answer.recv();
}

inline std::optional<SerfReplyResult> kernel_state(const SerfHandle& handle) {
  return ask<SerfReplyResult>(handle, [](auto reply) { return SerfRequest::GetKernelStateNoun{std::move(reply)}; });
}
inline std::optional<NounSlab> cold_state(const SerfHandle& handle) {
  return ask<NounSlab>(handle, [](auto reply) { return SerfRequest::GetColdStateSlab{std::move(reply)}; });
}
inline std::optional<app::save::SaveableCheckpoint> checkpoint(const SerfHandle& handle) {
  return ask<app::save::SaveableCheckpoint>(handle,
                                            [](auto reply) { return SerfRequest::Checkpoint{std::move(reply)}; });
}

// Whether the serf's loop has ended: a poke sent as it lets go of the channel
// may still be queued and released unanswered; the next one finds no serf.
inline ::testing::AssertionResult serf_is_gone(const SerfHandle& handle) {
  const auto first = poke(handle, "count");
  const auto second = poke(handle, "count");
  using Kind = HostError::Kind;
  if (first || (first.error().kind() != Kind::OneshotChannelError && first.error().kind() != Kind::SerfMPSCError)) {
    return ::testing::AssertionFailure() << "a poke was served or failed otherwise";
  }
  if (second || second.error().kind() != Kind::SerfMPSCError) {
    return ::testing::AssertionFailure() << "the second poke did not fail with SerfMPSCError";
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same(Noun actual, Noun expected) {
  if (noun::slab::slab_noun_equality(actual, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << vm::noun::debug_string(actual) << " != "
                                       << vm::noun::debug_string(expected);
}

}  // namespace nockhost::kernel::form::testing

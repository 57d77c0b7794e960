#pragma once
// An engine library stand-in for the binding and the miner: a table of plain
// functions over one process-wide state. Every buffer it hands out is
// tracked, so a test sees buffers released twice, released with the wrong
// function or never released. Behaviour is set per test through hooks.

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pkg/nock/api/engine.h"
#include "utils/base64.h"

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

struct FakeEngine {
  // One step: fills the two outputs from the task and nonce texts and gives
  // the status. Runs without the lock held, so it may block.
  using Step = std::function<std::int32_t(::NockMiner* miner, const std::string& task, const std::string& nonce,
                                          Bytes& poke, Bytes& next)>;

  std::mutex mu;
  Step step = [](::NockMiner*, const std::string&, const std::string&, Bytes&, Bytes&) { return 0; };
  std::function<std::int32_t(::NockMiner* miner)> cancel = [](::NockMiner*) { return 0; };
  std::function<std::int32_t(std::string& nonce)> randomNonce = [](std::string& nonce) {
    nonce = "AQ==";
    return 0;
  };
  std::function<std::int32_t(const std::string& target, Bytes& out)> targetToBytes =
      [](const std::string&, Bytes& out) {
        out.assign(32, 0);
        return 0;
      };
  std::function<bool(std::int32_t core)> refuseCreate = [](std::int32_t) { return false; };
  // A miner whose serf has ended fails every mining call with -4, as the
  // library's does, and so tells an empty cause from a live miner's -3.
  std::function<bool(::NockMiner* miner)> serfEnded = [](::NockMiner*) { return false; };
  std::uint64_t logicalCpus = 16;  // the CPUs the process may use

  // Records.
  std::vector<std::int32_t> createdCores;
  int freedMiners = 0;
  std::map<void*, std::string> outstanding;  // buffer -> the release function it belongs to
  std::vector<std::string> releaseFaults;
  std::vector<bool> lastTextTerminated;      // per text argument of the last call
  std::vector<const void*> lastNoncePointers;
  std::atomic<int> countedNonces{0};  // drawn by DrawCountedNonces

  // Back to the defaults; buffers still outstanding stay recorded.
  void Reset() {
    std::lock_guard lock(mu);
    FakeEngine fresh;
    step = fresh.step;
    cancel = fresh.cancel;
    randomNonce = fresh.randomNonce;
    targetToBytes = fresh.targetToBytes;
    refuseCreate = fresh.refuseCreate;
    serfEnded = fresh.serfEnded;
    logicalCpus = fresh.logicalCpus;
    createdCores.clear();
    freedMiners = 0;
    releaseFaults.clear();
    lastTextTerminated.clear();
    lastNoncePointers.clear();
    countedNonces = 0;
  }

  // Nonces drawn 01, 02, 03 ... as Base64 of one byte ("AQ==", "Ag==" ...).
  void DrawCountedNonces() {
    std::lock_guard lock(mu);
    randomNonce = [this](std::string& nonce) {
      nonce = client::utils::Base64Encode(Bytes{static_cast<std::uint8_t>(++countedNonces)});
      return 0;
    };
  }

  // Hands out a buffer of exactly these bytes (an empty one still gets its own).
  std::uint8_t* Give(const Bytes& bytes, const std::string& releaser) {
    auto* buffer = static_cast<std::uint8_t*>(std::malloc(bytes.size() + 1));
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    std::lock_guard lock(mu);
    outstanding[buffer] = releaser;
    return buffer;
  }

  void Release(void* buffer, const std::string& releaser) {
    if (!buffer) return;
    std::lock_guard lock(mu);
    auto it = outstanding.find(buffer);
    if (it == outstanding.end()) {
      releaseFaults.push_back("released twice or never given");
      return;
    }
    if (it->second != releaser) releaseFaults.push_back(releaser + " for a buffer of " + it->second);
    outstanding.erase(it);
    std::free(buffer);
  }
};

inline FakeEngine& Fake() {
  static FakeEngine fake;
  return fake;
}

namespace fake_engine {

// What a miner handle of the fake points to: its core, and its place in the
// order of creation (from 1), which no later miner shares even when it
// reuses a freed miner's address.
struct Miner {
  std::int32_t core;
  int serial;
};

inline const Miner& Of(::NockMiner* miner) { return *reinterpret_cast<const Miner*>(miner); }

inline std::string Text(const void* p, std::uint64_t n) {
  return p ? std::string(static_cast<const char*>(p), n) : std::string();
}

inline ::NockMiner* Create(std::int32_t core) noexcept {
  std::lock_guard lock(Fake().mu);
  if (Fake().refuseCreate(core)) return nullptr;
  Fake().createdCores.push_back(core);
  const int serial = static_cast<int>(Fake().createdCores.size());
  return reinterpret_cast<::NockMiner*>(new Miner{core, serial});
}

inline void FreeMiner(::NockMiner* miner) noexcept {
  delete reinterpret_cast<Miner*>(miner);
  std::lock_guard lock(Fake().mu);
  ++Fake().freedMiners;
}

inline std::int32_t MiningOnce(::NockMiner* miner, const char* payload, std::uint64_t payloadLen, const char* nonce,
                               std::uint64_t nonceLen, std::uint8_t** poke, std::uint64_t* pokeLen,
                               std::uint8_t** next, std::uint64_t* nextLen) noexcept {
  FakeEngine::Step step;
  {
    std::lock_guard lock(Fake().mu);
    Fake().lastNoncePointers = {nonce};
    if (Fake().serfEnded(miner)) return -4;
    step = Fake().step;
  }
  Bytes pokeBytes, nextBytes;
  const std::int32_t status = step(miner, Text(payload, payloadLen), Text(nonce, nonceLen), pokeBytes, nextBytes);
  if (status != 0) return status;
  *poke = Fake().Give(pokeBytes, "free_mining_result");
  *pokeLen = pokeBytes.size();
  *next = Fake().Give(nextBytes, "free_mining_result");
  *nextLen = nextBytes.size();
  return 0;
}

inline std::int32_t Cancel(::NockMiner* miner) noexcept {
  std::function<std::int32_t(::NockMiner*)> cancel;
  {
    std::lock_guard lock(Fake().mu);
    cancel = Fake().cancel;
  }
  return cancel(miner);
}

inline std::int32_t Mining(::NockMiner* miner, const std::uint8_t* cause, std::uint64_t causeLen, std::uint8_t** out,
                           std::uint64_t* outLen) noexcept {
  if (!cause) return -1;
  {
    std::lock_guard lock(Fake().mu);
    if (Fake().serfEnded(miner)) return -4;
  }
  if (causeLen == 0) return -3;  // no jam
  const Bytes echo(cause, cause + causeLen);
  *out = Fake().Give(echo, "free_mining_result");
  *outLen = echo.size();
  return 0;
}

inline std::int32_t MiningAll(::NockMiner*, const char* payload, std::uint64_t payloadLen, const char* nonce,
                              std::uint64_t nonceLen, char** out, std::uint64_t* outLen) noexcept {
  {
    std::lock_guard lock(Fake().mu);
    Fake().lastTextTerminated = {payload[payloadLen] == '\0', !nonce || nonce[nonceLen] == '\0'};
    Fake().lastNoncePointers = {nonce};
  }
  const std::string json = "{\"nonce\":\"" + Text(nonce, nonceLen) + "\"}";
  *out = reinterpret_cast<char*>(Fake().Give(Bytes(json.begin(), json.end()), "free_mining_result"));
  *outLen = json.size();
  return 0;
}

inline std::int32_t MiningOnceBytes(::NockMiner*, const std::uint8_t*, std::uint64_t, const char*, std::uint64_t,
                                    const std::uint8_t*, std::uint64_t, const std::uint8_t* nonce,
                                    std::uint64_t nonceLen, std::uint64_t powLen, std::uint8_t** poke,
                                    std::uint64_t* pokeLen, std::uint8_t** next, std::uint64_t* nextLen) noexcept {
  // The proof length picks the outcome: 0 fails as an early failure does.
  if (powLen == 0) return -4;
  const Bytes pokeBytes{static_cast<std::uint8_t>(powLen)};
  const Bytes nextBytes(nonce, nonce + nonceLen);
  *poke = Fake().Give(pokeBytes, "free_mining_bytes_result");
  *pokeLen = pokeBytes.size();
  *next = Fake().Give(nextBytes, "free_mining_bytes_result");
  *nextLen = nextBytes.size();
  return 0;
}

inline std::int32_t SetCpuAffinity(::NockMiner*, std::uint64_t core) noexcept { return core < 8 ? 0 : -2; }

inline std::uint64_t LogicalCpuCount() noexcept {
  std::lock_guard lock(Fake().mu);
  return Fake().logicalCpus;
}

inline std::int32_t TargetToBytes(const char* target, std::uint64_t targetLen, std::uint8_t** out,
                                  std::uint64_t* outLen) noexcept {
  std::function<std::int32_t(const std::string&, Bytes&)> convert;
  {
    std::lock_guard lock(Fake().mu);
    Fake().lastTextTerminated = {target[targetLen] == '\0'};
    convert = Fake().targetToBytes;
  }
  Bytes bytes;
  if (const std::int32_t status = convert(Text(target, targetLen), bytes); status != 0) return status;
  *out = Fake().Give(bytes, "free_target_bytes_result");
  *outLen = bytes.size();
  return 0;
}

inline std::int32_t RandomNonceString(char** out, std::uint64_t* outLen) noexcept {
  std::function<std::int32_t(std::string&)> draw;
  {
    std::lock_guard lock(Fake().mu);
    draw = Fake().randomNonce;
  }
  std::string nonce;
  if (const std::int32_t status = draw(nonce); status != 0) return status;
  *out = reinterpret_cast<char*>(Fake().Give(Bytes(nonce.begin(), nonce.end()), "free_random_nonce_result"));
  *outLen = nonce.size();
  return 0;
}

// The library's one-buffer release functions are one operation under several
// names; the fake keeps the names apart to see which one a caller used.
inline void FreeMiningResult(std::uint8_t* buffer) noexcept { Fake().Release(buffer, "free_mining_result"); }
inline void FreeTargetBytesResult(std::uint8_t* buffer) noexcept { Fake().Release(buffer, "free_target_bytes_result"); }
inline void FreeRandomNonceResult(char* text) noexcept { Fake().Release(text, "free_random_nonce_result"); }
inline void FreeMiningBytesResult(std::uint8_t* poke, std::uint8_t* next) noexcept {
  Fake().Release(poke, "free_mining_bytes_result");
  Fake().Release(next, "free_mining_bytes_result");
}

}  // namespace fake_engine

inline const client::pkg::nock::api::Engine& FakeEngineTable() {
  static const client::pkg::nock::api::Engine table{
      .create_nock_miner = fake_engine::Create,
      .free_nock_miner = fake_engine::FreeMiner,
      .nock_miner_mining_once = fake_engine::MiningOnce,
      .nock_miner_cancel = fake_engine::Cancel,
      .nock_miner_mining = fake_engine::Mining,
      .nock_miner_mining_all = fake_engine::MiningAll,
      .nock_miner_mining_once_bytes = fake_engine::MiningOnceBytes,
      .nock_miner_set_cpu_affinity = fake_engine::SetCpuAffinity,
      .nock_miner_get_logical_cpu_count = fake_engine::LogicalCpuCount,
      .target_to_bytes_ffi = fake_engine::TargetToBytes,
      .random_nonce_string_ffi = fake_engine::RandomNonceString,
      .free_mining_result = fake_engine::FreeMiningResult,
      .free_mining_bytes_result = fake_engine::FreeMiningBytesResult,
      .free_target_bytes_result = fake_engine::FreeTargetBytesResult,
      .free_random_nonce_result = fake_engine::FreeRandomNonceResult,
  };
  return table;
}

}  // namespace test_support

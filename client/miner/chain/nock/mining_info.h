#pragma once
// The Nock job record on the miner side: the pool's job as the connection
// decoded it from a binary message, and its difficulty, the target's most
// significant 64 bits. Only a job the engine can take is a record: three
// noun texts of at most kMaxNounText bytes and a positive proof length.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "message/nock/message.pb.h"
#include "miner/base/mining_info.h"
#include "miner/server/basic/event.h"
#include "pkg/nock/api/engine.h"

namespace client::miner::chain::nock {

// The longest noun text a job may hold. A real block header, version or
// target takes a few hundred bytes; each text is decoded by every engine
// miner, so one far longer costs every mining thread its memory.
inline constexpr std::size_t kMaxNounText = std::size_t{1} << 18;

class MiningInfo : public base::MiningInfo {
 public:
  // The engine converts the target to bytes for the difficulty.
  explicit MiningInfo(const pkg::nock::api::Engine& engine) : engine_(&engine) {}

  constDef::CoinName GetChain() const override;
  std::uint64_t GetDifficulty() const override;
  std::uint64_t GetEvaluationDifficulty() const override;
  std::uint32_t GetHeight() const override;
  std::uint32_t GetJobId() const override;
  entity::Params GetRaw() const override;
  // The block header text.
  std::vector<std::uint8_t> GetSignKey() const override;
  std::int64_t GetUpdateTime() const override;
  // Equal in every field the mining task is built from: job id, block
  // header, version, target and proof length.
  bool IsSame(const MiningInfo& other) const;
  // Takes the job's record, or gives the reason it cannot and leaves the
  // record as it was: a job sent as JSON text (which carries no record), a
  // body that did not decode, an empty text or one over 1 MiB, or a proof
  // length that is not positive. A target that does not convert leaves the
  // difficulty 0, with a warning line that says why; one of fewer than 8
  // bytes leaves it 0 too.
  base::Status Parse(server::basic::Job job);

  const std::string& GetBlockHeader() const { return info_.block_header(); }
  const std::string& GetVersion() const { return info_.version(); }
  const std::string& GetTarget() const { return info_.target(); }
  std::int32_t GetPowLen() const { return info_.pow_len(); }

 private:
  const pkg::nock::api::Engine* engine_;
  ::nock::MiningInfo info_;
  std::uint64_t target_ = 0;  // the difficulty; 0 until known
};

}  // namespace client::miner::chain::nock

/*
 * Holds the pool's Nock job on the miner side. Parse checks a decoded record with Unminable before
 * it takes it, then derives the difficulty from the target bytes that the engine returns. The
 * getters read back the stored record and difficulty.
 */
#include "miner/chain/nock/mining_info.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "logging/limited.h"
#include "pkg/nock/api/nock_miner.h"

namespace client::miner::chain::nock {

constDef::CoinName MiningInfo::GetChain() const { return constDef::kNock; }
std::uint64_t MiningInfo::GetDifficulty() const { return target_; }
std::uint64_t MiningInfo::GetEvaluationDifficulty() const { return target_; }
std::uint32_t MiningInfo::GetHeight() const { return info_.height(); }
std::uint32_t MiningInfo::GetJobId() const { return info_.job_id(); }
// No raw parameters are kept for this coin, so the result is always empty.
entity::Params MiningInfo::GetRaw() const { return {}; }
std::int64_t MiningInfo::GetUpdateTime() const { return info_.time(); }

// The header's noun text, copied byte for byte.
std::vector<std::uint8_t> MiningInfo::GetSignKey() const {
  const std::string& header = info_.block_header();
  return {header.begin(), header.end()};
}

// Height and update time are not compared, so two jobs that differ only in those count as the
// same.
bool MiningInfo::IsSame(const MiningInfo& other) const {
  return info_.job_id() == other.info_.job_id() && info_.block_header() == other.info_.block_header() &&
         info_.version() == other.info_.version() && info_.target() == other.info_.target() &&
         info_.pow_len() == other.info_.pow_len();
}

namespace {

// Why the engine cannot mine the record, if it cannot.
std::optional<std::string> Unminable(const ::nock::MiningInfo& record) {
  // Every reason starts with this prefix, e.g. "job 7 has no version".
  const std::string job = "job " + std::to_string(record.job_id()) + " ";
  const std::pair<const char*, const std::string*> texts[] = {
      {"block header", &record.block_header()}, {"version", &record.version()}, {"target", &record.target()}};
  // The texts are checked in this order and the first bad one is reported, so an empty header
  // hides a too-long target.
  for (const auto& [name, text] : texts) {
    if (text->empty()) return job + "has no " + name;
    if (text->size() > kMaxNounText) {
      return job + "has a " + name + " of " + std::to_string(text->size()) + " bytes, more than " +
             std::to_string(kMaxNounText);
    }
  }
  if (record.pow_len() <= 0) return job + "has pow_len " + std::to_string(record.pow_len()) + ", not a positive length";
  return std::nullopt;
}

}  // namespace

// Checks run before the record is moved in, so any rejection leaves the previous record and
// difficulty untouched.
base::Status MiningInfo::Parse(server::basic::Job job) {
  if (!job.record) return std::unexpected<std::string>("a job sent as JSON text carries no record");
  if (!*job.record) return std::unexpected("the job's record does not decode: " + job.record->error());
  if (auto unminable = Unminable(**job.record)) return std::unexpected(std::move(*unminable));
  info_ = std::move(**job.record);
  // Reset before conversion, so a job whose target fails to convert reports 0 rather than the last
  // job's difficulty.
  target_ = 0;
  const auto bytes = pkg::nock::api::TargetToBytes(info_.target(), *engine_);
  if (!bytes) {
    // The pool can send such jobs at will.
    logging::CPrintLimited(logging::kWarn, "convert target fail", {{"job_id", info_.job_id()}, {"error", bytes.error()}});
    return {};
  }
  if (bytes->size() < 8) return {};
  std::uint64_t difficulty = 0;
  // Big-endian fold of the first 8 bytes; bytes 00 00 00 00 00 00 01 02 give 0x0102 = 258, and any
  // bytes past the eighth are ignored.
  for (int i = 0; i < 8; ++i) difficulty = difficulty << 8 | (*bytes)[i];
  target_ = difficulty;
  return {};
}

}  // namespace client::miner::chain::nock

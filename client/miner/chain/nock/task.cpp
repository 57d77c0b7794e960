/*
 * Builds the engine's task from a job record: TaskOf copies the record's fields, and EncodeTask
 * writes them as compact JSON.
 */
#include "miner/chain/nock/task.h"

#include <nlohmann/json.hpp>

namespace client::miner::chain::nock {

std::string EncodeTask(const Task& task) {
  // An object's members come out in key order.
  const nlohmann::json json = {{"block_header", task.blockHeader},
                               {"job_id", task.jobId},
                               {"pow_len", task.powLen},
                               {"target", task.target},
                               {"version", task.version}};
  // With indent -1 there is no whitespace; non-ASCII is kept as is, and invalid UTF-8 becomes
  // U+FFFD instead of throwing.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Task TaskOf(const MiningInfo& job) {
  return {.jobId = job.GetJobId(),
          .blockHeader = job.GetBlockHeader(),
          .version = job.GetVersion(),
          .target = job.GetTarget(),
          .powLen = job.GetPowLen()};
}

}  // namespace client::miner::chain::nock

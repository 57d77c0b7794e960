/*
 * Keeps one process-wide map from chain to harvest flag behind a mutex; RecordHarvest overwrites a
 * chain's entry, and Harvest returns a copy taken under the lock.
 */
#include "miner/server/line/harvest.h"

#include <mutex>

namespace client::miner::server::line {
namespace {

struct Table {
  std::mutex mu;
  std::map<std::string, bool> entries;
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

void RecordHarvest(const std::string& chain, bool enable) {
  Table& table = TheTable();
  std::lock_guard lock(table.mu);
  table.entries[chain] = enable;
}

std::map<std::string, bool> Harvest() {
  Table& table = TheTable();
  std::lock_guard lock(table.mu);
  return table.entries;
}

}  // namespace client::miner::server::line

/*
 * Builds the signed status report. Host metrics go into a user-agent text, and the client's
 * identity, capacity, scan time and version entries are set into the caller's fields. The fields
 * become the JSON body, which is signed with the current job's sign key.
 */
#include "miner/status_report.h"

#include <cstdio>

#include "constDef/build.h"
#include "miner/util/md5_byte.h"
#include "miner/util/show_capacity.h"
#include "miner/wrapper.h"

namespace client::miner {
namespace {

std::string NoDecimals(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", x);
  return text;
}

std::string CpuUsageText(const HostMetrics& metrics) {
  const auto usage = metrics.cpuUsage();
  if (!usage) return "";
  char text[64];
  // One decimal: a usage of 12.34 gives "12.3%". Missing usage gives an empty text.
  std::snprintf(text, sizeof text, "%.01f%%", *usage);
  return text;
}

std::string MemoryText(const HostMetrics& metrics) {
  const auto memory = metrics.memory();
  if (!memory) return "";
  std::string text = util::ToShowCapacity(memory->total);
  // Order is total/used/live, for example "15.50 GiB/8.00 GiB/7.50 GiB".
  text.append("/").append(util::ToShowCapacity(memory->used)).append("/").append(util::ToShowCapacity(memory->live));
  return text;
}

}  // namespace

StatusReport BuildStatusReport(utils::Map fields, const config::MiningConfig& config, base::Miner& miner,
                               const base::MiningInfo& job, const HostMetrics& metrics) {
  const auto localIp = metrics.localIp();
  // With no metrics the delimiters stay, giving "(linux amd64)-(brand / )-()".
  std::string userAgent = "(linux amd64)-(";
  userAgent.append(metrics.cpuBrand()).append(" / ").append(CpuUsageText(metrics));
  userAgent.append(")-(").append(MemoryText(metrics)).append(")");
  fields.Set("X-Account", config.ApiKey);
  fields.Set("X-Miner", MinerTitle(constDef::kVersion));
  fields.Set("X-Minername", config.MinerName);
  // "%.0f" rounds to the nearest whole number: 1234.6 becomes "1235".
  fields.Set("X-Capacity", NoDecimals(static_cast<double>(miner.GetCapacity())));
  fields.Set("X-R-Capacity", NoDecimals(static_cast<double>(miner.GetRealCapacity())));
  fields.Set("X-Scan-Time", std::to_string(miner.GetMaxScanConsume()));
  // An unknown local address is still sent, as an empty entry.
  fields.Set("X-Real-IP", localIp ? *localIp : "");
  fields.Set("User-Agent", userAgent);
  fields.Set("version", constDef::kServiceVersion);
  fields.Set("full-version", MinerTitle(constDef::kServiceVersion));
  // The gantry entry is added only when a proxy address is configured.
  if (!config.Url.proxy.empty()) fields.Set("Gantry-Information", miner.GantryInformation().MarshalJSON());

  StatusReport report;
  report.body.append("[").append(fields.ToJson()).append("]");
  const std::vector<std::uint8_t> key = job.GetSignKey();
  // The view points into report.body, so the body must not change before the signature is
  // computed.
  const std::string_view body = report.body;
  report.signature =
      util::Md5Byte(key, std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size())).substr(0, 20);
  // The job id goes out with the signature so the pool can find the key that signed the body.
  report.jobId = job.GetJobId();
  return report;
}

}  // namespace client::miner

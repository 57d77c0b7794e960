#include "jobs.h"

#include <bit>
#include <string>

#include "entity/binary_message.h"
#include "message/nock/message.pb.h"
#include "utils/base64.h"

namespace test_pool {
namespace {

// Bits packed least significant first, as jam writes them.
class BitWriter {
 public:
  void Put(std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (used_ % 8));
      ++used_;
    }
  }
  Bytes Take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
  std::uint64_t used_ = 0;
};

// The noun text of an atom of `bytes` bytes 0xa5: its jam is the atom tag 0,
// the bit length in the mat form (as many 0 bits as the length has bits, a 1,
// then the length's bits below its top one) and the atom's bits.
std::string LargeAtomText(std::size_t bytes) {
  const std::uint64_t length = 8 * std::uint64_t{bytes};  // 0xa5 has its top bit set
  const int lengthBits = std::bit_width(length);
  BitWriter jam;
  jam.Put(0, 1);
  jam.Put(0, lengthBits);
  jam.Put(1, 1);
  jam.Put(length, lengthBits - 1);
  for (std::size_t i = 0; i < bytes; ++i) jam.Put(0xa5, 8);
  return client::utils::Base64Encode(jam.Take());
}

// The noun text of the right-nested chain [0 [0 ... [0 0]]] of `cells`
// cells: jam writes each cell as its tag (1, 0) and the atom 0 (0, 1), then
// the last atom 0.
std::string ChainText(std::size_t cells) {
  BitWriter jam;
  for (std::size_t i = 0; i < cells; ++i) jam.Put(0b1001, 4);
  jam.Put(0b10, 2);
  return client::utils::Base64Encode(jam.Take());
}

}  // namespace

Bytes FrameOf(const client::entity::BinaryMessage& message) {
  const auto bytes = message.Bytes();
  return Bytes(bytes.begin(), bytes.end());
}

Bytes JobFrame(const nock::MiningInfo& job) {
  return FrameOf(client::entity::NewBinaryMessageWrite(service::MiningInfo, job));
}

Bytes DemoJob() {
  nock::MiningInfo job;
  job.set_height(1);
  job.set_job_id(1);
  job.set_block_header("AQ==");
  job.set_version("AQ==");
  job.set_target("AQ==");
  job.set_pow_len(64);
  return JobFrame(job);
}

nock::MiningInfo StandInRecord(std::uint32_t jobId, std::string_view mode) {
  nock::MiningInfo job;
  job.set_height(jobId);
  job.set_job_id(jobId);
  job.set_block_header("DA==");  // jam of 1
  job.set_version(std::string(mode));
  job.set_target(std::string(kStandInTarget));
  job.set_pow_len(64);
  return job;
}

Bytes StandInJob(std::uint32_t jobId, std::string_view mode) { return JobFrame(StandInRecord(jobId, mode)); }

Bytes TooLargeJob(std::uint32_t jobId, std::size_t headerBytes) {
  nock::MiningInfo job = StandInRecord(jobId);
  job.set_block_header(LargeAtomText(headerBytes));
  return JobFrame(job);
}

Bytes DeepHeaderJob(std::uint32_t jobId, std::size_t cells) {
  nock::MiningInfo job = StandInRecord(jobId);
  job.set_block_header(ChainText(cells));
  return JobFrame(job);
}

std::vector<Bytes> MalformedJobs() {
  const std::string_view text = R"({"method":"job"})";
  nock::MiningInfo negative = StandInRecord(3);
  negative.set_pow_len(-1);
  return {FrameOf(client::entity::NewBinaryMessageWrite(service::MiningInfo)), Bytes(text.begin(), text.end()),
          JobFrame(negative)};
}

}  // namespace test_pool

/*
 * Encodes a found proof into a Proof binary message. Each Submission field is copied byte for byte
 * into the submit request, and the finished message's bytes are copied out.
 */
#include "miner/chain/nock/submission.h"

#include "entity/binary_message.h"
#include "message/nock/message.pb.h"

namespace client::miner::chain::nock {

std::expected<Bytes, std::string> EncodeSubmission(const Submission& submission) {
  ::nock::Submit::Request request;
  request.set_job_id(submission.jobId);
  request.set_nonce(submission.nonce.data(), submission.nonce.size());
  request.set_result(submission.result.data(), submission.result.size());
  request.set_next_nonce(submission.nextNonce.data(), submission.nextNonce.size());
  request.set_miner_name(submission.minerName);
  entity::BinaryMessage message = entity::NewEnclosedMessageWrite(service::Proof);
  // The only failure path is a failed write of the protobuf, reported as the library's error text.
  if (auto written = message.WriteProtoMessage(request); !written) {
    return std::unexpected(std::string(entity::ErrorText(written.error())));
  }
  const auto bytes = message.Bytes();
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace client::miner::chain::nock

#pragma once
// What a pool makes of the proofs it is sent: a proof for its current job,
// with a job id and nonce it has not seen, is accepted; a proof that repeats
// one it has seen, or is for another job, is refused with the reason a pool
// gives. The judge counts both.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace test_pool {

struct Verdict {
  bool accepted = false;
  std::string refusal;  // why, when not accepted
};

struct ProofCounts {
  std::size_t accepted = 0;
  std::size_t duplicates = 0;  // refused: job id and nonce seen before
  std::size_t stale = 0;       // refused: not the current job

  std::size_t Refused() const { return duplicates + stale; }
};

inline constexpr std::string_view kDuplicateProof = "duplicate nonce";
inline constexpr std::string_view kStaleProof = "stale job";

class ProofJudge {
 public:
  // Proofs for any other job are stale from now on.
  void SetCurrentJob(std::uint32_t jobId);
  // The verdict on a request's enclosed message; none when it is no proof
  // submission (a type other than Proof, or a request that does not decode).
  std::optional<Verdict> Judge(const std::vector<std::uint8_t>& enclosed);
  ProofCounts Counts() const;

 private:
  mutable std::mutex mu_;  // guards what follows
  std::optional<std::uint32_t> currentJob_;
  std::unordered_set<std::string> seenNonces_;  // of the current job
  ProofCounts counts_;
};

}  // namespace test_pool

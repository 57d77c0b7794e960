/*
 * Implements the NockMiner wrapper and the free functions over an Engine table of the library's
 * function pointers. Each miner call first checks that its handle is still open. Inputs go in as
 * pointer and length, with empty spans as null and texts as malloc'd terminated copies made by
 * CText. Outputs come back in Slot pairs the engine fills. On success TakeOutput copies each
 * buffer into a Bytes vector and hands it back through the matching release function; on failure
 * Failed turns the status into text from that function's table of meanings.
 */
#include "pkg/nock/api/nock_miner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <optional>
#include <utility>

namespace client::pkg::nock::api {
namespace {

// A text handed to the engine: a terminated copy from the process allocator,
// released when the call is over, on every path.
class CText {
 public:
  // The terminator is not counted in size_, so the engine gets both a terminated string and the
  // text's own length. An allocation failure ends the process instead of throwing.
  explicit CText(std::string_view text) : size_(text.size()), copy_(static_cast<char*>(std::malloc(text.size() + 1))) {
    if (!copy_) {
      std::fputs("out of memory\n", stderr);
      std::abort();
    }
    std::memcpy(copy_.get(), text.data(), text.size());
    copy_.get()[text.size()] = '\0';
  }
  const char* data() const { return copy_.get(); }
  std::uint64_t size() const { return size_; }

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::uint64_t size_;
  std::unique_ptr<char, Free> copy_;
};

// An output slot pair of the engine: where it writes a buffer and its length.
struct Slot {
  std::uint8_t* data = nullptr;
  std::uint64_t size = 0;

  // A null buffer and a zero length both give an empty vector, so an engine that reports nothing
  // needs no special case.
  Bytes Copy() const { return data && size ? Bytes(data, data + size) : Bytes(); }
};

// Copies the slot's buffer, then hands the buffer back with `release`.
template <class Buffer>
Bytes TakeOutput(const Slot& slot, void (*release)(Buffer*) noexcept) {
  Bytes copy = slot.Copy();
  // The release runs after the copy whether or not the slot was filled. The cast turns the byte
  // pointer back into the buffer type the release function declares.
  release(reinterpret_cast<Buffer*>(slot.data));
  return copy;
}

// An empty span's data() is unspecified, so emptiness is passed as null; for MiningOnce's nonce,
// that null is what lets the engine draw one.
const std::uint8_t* PointerOf(std::span<const std::uint8_t> bytes) { return bytes.empty() ? nullptr : bytes.data(); }
// The engine reads a noun text as UTF-8 from pointer and length.
const char* TextOf(std::span<const std::uint8_t> bytes) { return reinterpret_cast<const char*>(PointerOf(bytes)); }

std::unexpected<Error> Closed() { return std::unexpected<Error>("miner is closed"); }

// What a failed status of one exported function means, as the library's
// header documents it; -1, a required pointer is null, is common to all.
struct Meaning {
  std::int32_t status;
  std::string_view text;
};
constexpr Meaning kMiningOnceStatus[] = {
    {-2, "payload not acceptable"}, {-3, "allocation failed"}, {-4, "the step failed"}};
constexpr Meaning kMiningStatus[] = {
    {-2, "allocation failed"}, {-3, "the cause is not a jam or the poke failed"}, {-4, "the serf thread has ended"}};
constexpr Meaning kMiningAllStatus[] = {
    {-2, "payload not acceptable"}, {-3, "allocation failed"}, {-4, "a step failed or the miner was cancelled"}};
constexpr Meaning kTargetToBytesStatus[] = {{-2, "allocation failed"}, {-3, "not a target's text"}};
constexpr Meaning kRandomNonceStatus[] = {{-2, "allocation failed"}};

// "<what>: <the status's meaning> (status <n>)".
std::unexpected<Error> Failed(std::string_view what, std::int32_t status, std::span<const Meaning> meanings) {
  // Example: status -3 from nock_miner_mining_once gives "mining once operation failed: allocation
  // failed (status -3)", while -7 gives "mining once operation failed: an undocumented status
  // (status -7)".
  std::string_view meaning = status == -1 ? "a required pointer is null" : "an undocumented status";
  for (const Meaning& m : meanings) {
    if (m.status == status) meaning = m.text;
  }
  return std::unexpected(std::string(what) + ": " + std::string(meaning) + " (status " + std::to_string(status) +
                         ")");
}

}  // namespace

// The moved-from miner's handle is nulled, so its destructor and Close do nothing; both objects
// point at the same engine table.
NockMiner::NockMiner(NockMiner&& other) noexcept
    : engine_(other.engine_), ptr_(std::exchange(other.ptr_, nullptr)) {}

NockMiner& NockMiner::operator=(NockMiner&& other) noexcept {
  if (this != &other) {
    // The current handle is released before the other's is taken. The self-move check keeps a
    // miner from freeing the handle it is about to keep.
    Close();
    engine_ = other.engine_;
    ptr_ = std::exchange(other.ptr_, nullptr);
  }
  return *this;
}

NockMiner::~NockMiner() { Close(); }

void NockMiner::Close() {
  if (!ptr_) return;
  // The handle is nulled before the engine frees it, so a repeated Close, or the destructor after
  // Close, finds nothing to release.
  engine_->free_nock_miner(std::exchange(ptr_, nullptr));
}

std::expected<MiningOutput, Error> NockMiner::MiningOnce(std::span<const std::uint8_t> task,
                                                         std::span<const std::uint8_t> nonce) const {
  if (!ptr_) return Closed();
  Slot poke, next;
  const std::int32_t status = engine_->nock_miner_mining_once(ptr_, TextOf(task), task.size(), TextOf(nonce),
                                                              nonce.size(), &poke.data, &poke.size, &next.data,
                                                              &next.size);
  if (status != 0) return Failed("mining once operation failed", status, kMiningOnceStatus);
  MiningOutput output;
  // Each output buffer is released separately with free_mining_result, unlike MiningOnceBytes,
  // which releases both in one call.
  output.result = TakeOutput(poke, engine_->free_mining_result);
  output.nextNonce = TakeOutput(next, engine_->free_mining_result);
  return output;
}

std::expected<void, Error> NockMiner::Cancel() const {
  if (!ptr_) return Closed();
  const std::int32_t status = engine_->nock_miner_cancel(ptr_);
  // 1: an attempt was interrupted; 0 (nothing running) is a failure too.
  if (status != 1) return std::unexpected("failed to cancel mining operation: error code " + std::to_string(status));
  return {};
}

std::expected<Bytes, Error> NockMiner::Mining(std::span<const std::uint8_t> cause) const {
  if (!ptr_) return Closed();
  Slot out;
  const std::int32_t status = engine_->nock_miner_mining(ptr_, PointerOf(cause), cause.size(), &out.data, &out.size);
  if (status != 0) return Failed("mining operation failed", status, kMiningStatus);
  return TakeOutput(out, engine_->free_mining_result);
}

std::expected<bool, Error> NockMiner::SerfHasEnded() const {
  if (!ptr_) return Closed();
  // The engine refuses a null cause before it looks at the miner: the empty
  // cause needs a pointer.
  static constexpr std::uint8_t kNoCause = 0;
  Slot out;
  const std::int32_t status = engine_->nock_miner_mining(ptr_, &kNoCause, 0, &out.data, &out.size);
  // Success is not expected for an empty cause, but if it comes its buffer is still handed back.
  // Every status other than -4, including -1, reads as a live serf.
  if (status == 0) TakeOutput(out, engine_->free_mining_result);
  return status == -4;
}

std::expected<std::string, Error> NockMiner::MiningAll(std::string_view task, std::string_view nonce) const {
  if (!ptr_) return Closed();
  const CText taskText(task);
  // No nonce is passed as null, not as an empty copy.
  const std::optional<CText> nonceText = nonce.empty() ? std::nullopt : std::optional<CText>(std::in_place, nonce);
  Slot out;
  // The engine writes a char pointer, so the byte slot's address is reinterpreted. The returned
  // text is then copied byte for byte into a std::string.
  const std::int32_t status =
      engine_->nock_miner_mining_all(ptr_, taskText.data(), taskText.size(), nonceText ? nonceText->data() : nullptr,
                                     nonceText ? nonceText->size() : 0, reinterpret_cast<char**>(&out.data), &out.size);
  if (status != 0) return Failed("mining all operation failed", status, kMiningAllStatus);
  const Bytes json = TakeOutput(out, engine_->free_mining_result);
  return std::string(json.begin(), json.end());
}

std::expected<MiningOutput, Error> NockMiner::MiningOnceBytes(std::span<const std::uint8_t> header,
                                                              std::span<const std::uint8_t> version,
                                                              std::span<const std::uint8_t> target,
                                                              std::span<const std::uint8_t> nonce,
                                                              std::uint64_t powLen) const {
  if (!ptr_) return Closed();
  Slot poke, next;
  const std::int32_t status = engine_->nock_miner_mining_once_bytes(
      ptr_, PointerOf(header), header.size(), TextOf(version), version.size(), PointerOf(target), target.size(),
      PointerOf(nonce), nonce.size(), powLen, &poke.data, &poke.size, &next.data, &next.size);
  // Unlike the other calls, this failure reports the bare status number, with no meaning looked
  // up.
  if (status != 0) return std::unexpected("mining once bytes operation failed: " + std::to_string(status));
  MiningOutput output{poke.Copy(), next.Copy()};
  // Both buffers go back in one call, after both copies.
  engine_->free_mining_bytes_result(poke.data, next.data);
  return output;
}

std::expected<void, Error> NockMiner::SetCpuAffinity(std::uint64_t core) const {
  if (!ptr_) return Closed();
  const std::int32_t status = engine_->nock_miner_set_cpu_affinity(ptr_, core);
  if (status != 0) {
    return std::unexpected("failed to set CPU affinity to core " + std::to_string(core) + ": error code " +
                           std::to_string(status));
  }
  return {};
}

std::expected<NockMiner, Error> NewNockMiner(std::int32_t core, const Engine& engine) {
  ::NockMiner* handle = engine.create_nock_miner(core);
  if (!handle) return std::unexpected<Error>("failed to create nock miner");
  // The miner stores the engine's address, not a copy, so the table must outlive this miner and
  // every miner it is moved into.
  return NockMiner(engine, handle);
}

std::expected<Bytes, Error> TargetToBytes(std::string_view target, const Engine& engine) {
  // The target goes over as a terminated copy together with its length, and the bytes come back
  // through the target result's own release function.
  const CText text(target);
  Slot out;
  const std::int32_t status = engine.target_to_bytes_ffi(text.data(), text.size(), &out.data, &out.size);
  if (status != 0) return Failed("failed to convert target to bytes", status, kTargetToBytesStatus);
  return TakeOutput(out, engine.free_target_bytes_result);
}

std::expected<std::string, Error> RandomNonce(const Engine& engine) {
  Slot out;
  // Uses the same char-pointer reinterpretation as MiningAll; the nonce text is copied and then
  // released with its own function.
  const std::int32_t status = engine.random_nonce_string_ffi(reinterpret_cast<char**>(&out.data), &out.size);
  if (status != 0) return Failed("failed to generate random nonce", status, kRandomNonceStatus);
  const Bytes text = TakeOutput(out, engine.free_random_nonce_result);
  return std::string(text.begin(), text.end());
}

std::int64_t LogicalCpuCount(const Engine& engine) {
  // The count comes straight from the engine table and needs no miner handle.
  return static_cast<std::int64_t>(engine.nock_miner_get_logical_cpu_count());
}

}  // namespace client::pkg::nock::api

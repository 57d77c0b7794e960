/*
 * Tests BLAKE3 hashing against the published hash of empty input and against the `b3sum` command,
 * run on files cut from one deterministic buffer. Each file is a prefix of that buffer, so one
 * random run serves every size. `ScratchDir` holds the files and removes them when the test ends.
 */
#include "vm_crypto/blake3.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/vm_crypto/hex.h"

namespace vm_crypto::blake3 {
namespace {

using test_hex::text;

// Deterministic pseudo-random bytes (splitmix64).
std::vector<uint8_t> random_bytes(size_t size) {
  std::vector<uint8_t> out(size);
  // The state advances once every 8 bytes, and each mixed 64-bit word supplies 8 output bytes,
  // least significant first, through the shift by 8 × (i % 8).
  uint64_t state = 0x9e3779b97f4a7c15;
  for (size_t i = 0; i < size; ++i) {
    if (i % 8 == 0) state += 0x9e3779b97f4a7c15;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    out[i] = static_cast<uint8_t>((z ^ (z >> 31)) >> (8 * (i % 8)));
  }
  return out;
}

// A scratch directory removed with the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "blake3-test-XXXXXX").string();
    // `mkdtemp` fills in the X's in place. On failure `path_` stays empty, the destructor removes
    // nothing, and the test stops at its `ASSERT_FALSE`.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The hashes that the b3sum command prints for the files, in order.
std::vector<std::string> b3sum(const std::vector<std::filesystem::path>& files) {
  // `--no-names` makes `b3sum` print one hash per line, in argument order. Each path is
  // single-quoted for the shell.
  std::string command = "b3sum --no-names";
  for (const auto& file : files) command += " '" + file.string() + "'";
  std::vector<std::string> hashes;
  FILE* pipe = popen(command.c_str(), "r");
  // If the pipe cannot open, the result is empty, and the caller's size check reports the failure.
  if (pipe == nullptr) return hashes;
  // Only the first 64 characters of each line are kept, which is the 32-byte hash in hex.
  char line[128];
  while (std::fgets(line, sizeof line, pipe) != nullptr) hashes.emplace_back(line, 64);
  pclose(pipe);
  return hashes;
}

TEST(Blake3, EmptyInputMatchesPublishedHash) {
  EXPECT_EQ(text(hash({})), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

// Sizes around block (64 bytes) and chunk (1 KiB) boundaries, trees with
// uneven right edges, and the size of the embedded kernel.
TEST(Blake3, MatchesB3sumCommand) {
  const std::vector<size_t> sizes = {0,    1,    63,   64,    65,    1023,   1024,    1025,
                                     2048, 2049, 3072, 3073,  4096,  4097,   5120,    7169,
                                     8192, 8193, 9216, 31745, 65536, 102400, 1048577, 18'319'824};
  const ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  // Bytes are generated once, at the largest size, and every file is written as a prefix of them.
  const auto data = random_bytes(sizes.back());
  std::vector<std::filesystem::path> files;
  for (const size_t size : sizes) {
    files.push_back(dir.path() / std::to_string(size));
    std::ofstream(files.back(), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(size));
  }
  const auto expected = b3sum(files);
  // A count mismatch means `b3sum` is missing or failed, and the per-size checks are skipped.
  ASSERT_EQ(expected.size(), sizes.size()) << "b3sum did not run";
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ(text(hash(std::span(data).first(sizes[i]))), expected[i]) << sizes[i] << " bytes";
  }
}

}  // namespace
}  // namespace vm_crypto::blake3

// The read loop's decoding of a frame from the pool on arbitrary bytes: the
// unscrambling, the binary message readers and the bounded JSON parse. No
// frame may fail other than with its error value.

#include <cstdint>
#include <span>
#include <vector>

#include "miner/server/websocket/incoming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint8_t kKey[32] = {'f', 'u', 'z', 'z', '-', 'r', 'e', 'c', 'e', 'i', 'v', 'e', '-', 'k', 'e', 'y',
                                       '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  (void)client::miner::server::websocket::DecodeFrame(std::vector<uint8_t>(data, data + size), kKey);
  return 0;
}

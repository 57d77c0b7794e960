// The read loop's decoding of a frame from the pool on arbitrary bytes: the
// unscrambling, the binary message readers and the bounded JSON parse. No
// frame may fail other than with its error value.

#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "miner/server/websocket/incoming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Protocol Buffers' line for each job text that is not UTF-8 would drown
  // the fuzzer's own output.
  static const bool quiet = [] {
    google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {});
    return true;
  }();
  (void)quiet;
  static constexpr uint8_t kKey[32] = {'f', 'u', 'z', 'z', '-', 'r', 'e', 'c', 'e', 'i', 'v', 'e', '-', 'k', 'e', 'y',
                                       '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  (void)client::miner::server::websocket::DecodeFrame(std::vector<uint8_t>(data, data + size), kKey);
  return 0;
}

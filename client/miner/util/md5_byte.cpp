/*
 * Hashes two byte spans as one message by viewing each as characters and passing both pieces to
 * the MD5 helper.
 */
#include "miner/util/md5_byte.h"

#include "utils/md5.h"

namespace client::miner::util {
namespace {

// The view borrows the bytes; nothing is copied.
std::string_view Text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string Md5Byte(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) {
  return utils::Md5({Text(first), Text(second)});
}

}  // namespace client::miner::util

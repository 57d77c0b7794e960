/*
 * Compresses into and inflates from the gzip format with zlib, streaming output through a 64 KiB
 * chunk and appending each filled part to the result. Both loops hand zlib the input in slices and
 * end the zlib stream on every path after it was initialized; decompression also reads
 * concatenated members and stops at an output cap.
 */
#include "utils/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

namespace client::utils {
namespace {

constexpr int kGzipWindow = 15 + 16;  // the largest window, with a gzip wrapper
constexpr std::size_t kChunk = 64 * 1024;

std::string ZlibError(const z_stream& stream, int code) {
  return stream.msg != nullptr ? stream.msg : "zlib error " + std::to_string(code);
}

// zlib counts in 32-bit units; feed it no more than that at a time.
uInt Clamp(std::size_t n) { return static_cast<uInt>(std::min<std::size_t>(n, UINT_MAX)); }

}  // namespace

GzipResult GzipCompress(std::string_view data) {
  GzipResult result;
  z_stream stream{};
  if (int code = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY);
      code != Z_OK) {
    result.error = ZlibError(stream, code);
    return result;
  }
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  std::size_t left = data.size();
  std::array<char, kChunk> chunk;
  int code = Z_OK;
  while (code == Z_OK) {
    if (stream.avail_in == 0 && left > 0) {
      stream.avail_in = Clamp(left);
      left -= stream.avail_in;
    }
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = kChunk;
    // Z_FINISH is only asked for once the last slice has been handed over; until then deflate
    // returns Z_OK, and Z_STREAM_END ends the loop.
    code = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    result.bytes.append(chunk.data(), kChunk - stream.avail_out);
    if (code == Z_BUF_ERROR) code = Z_OK;  // no progress this round; more room or input follows
  }
  if (code != Z_STREAM_END) result.error = ZlibError(stream, code);
  deflateEnd(&stream);
  return result;
}

std::expected<std::string, std::string> GzipDecompress(std::string_view data, std::size_t max_output) {
  z_stream stream{};
  if (int code = inflateInit2(&stream, kGzipWindow); code != Z_OK) return std::unexpected(ZlibError(stream, code));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  std::size_t left = data.size();
  std::string output;
  std::array<char, kChunk> chunk;
  std::expected<std::string, std::string> result;
  while (true) {
    if (stream.avail_in == 0 && left > 0) {
      stream.avail_in = Clamp(left);
      left -= stream.avail_in;
    }
    stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
    stream.avail_out = kChunk;
    int code = inflate(&stream, Z_NO_FLUSH);
    std::size_t produced = kChunk - stream.avail_out;
    // output never exceeds max_output, so the subtraction cannot wrap; with a cap of 100 and 90
    // held, 20 more bytes fail here.
    if (produced > max_output - output.size()) {
      result = std::unexpected("gzip data inflates beyond " + std::to_string(max_output) + " bytes");
      break;
    }
    output.append(chunk.data(), produced);
    if (code == Z_STREAM_END) {
      if (stream.avail_in == 0 && left == 0) {
        result = std::move(output);
        break;
      }
      // Any input left after a member is read as the header of another one.
      inflateReset(&stream);  // another member follows
    } else if (code == Z_BUF_ERROR && stream.avail_in == 0 && left == 0) {
      // Reached when zlib needs more input but none is left: empty data on the first round, or a
      // stream cut before its end.
      result = std::unexpected("unexpected end of gzip data");
      break;
    } else if (code != Z_OK && code != Z_BUF_ERROR) {
      result = std::unexpected(ZlibError(stream, code));
      break;
    }
  }
  inflateEnd(&stream);
  return result;
}

}  // namespace client::utils

#include "utils/alphabet.h"

namespace client::utils {

std::array<std::uint8_t, 256> AlphabetDecodeTable(std::string_view alphabet) {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotInAlphabet);
  for (std::size_t i = 0; i < alphabet.size() && i < kNotInAlphabet; ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

}  // namespace client::utils

#include "vm_crypto/edwards.h"

#include <gtest/gtest.h>

#include "engine/vm_crypto/hex.h"

namespace vm_crypto::edwards {
namespace {

struct MontgomeryCase {
  const char* edwards;
  std::optional<const char*> u;
};

TEST(Edwards, MontgomeryUOfCompressedPoints) {
  const MontgomeryCase cases[] = {
      // The base point (y = 4/5) maps to u = 9.
      {"5866666666666666666666666666666666666666666666666666666666666666",
       "0900000000000000000000000000000000000000000000000000000000000000"},
      // RFC 8032 test 1 public key; u computed independently with big integers.
      {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",
       "d85e07ec22b0ad881537c2f44d662d1a143cf830c57aca4305d85c7a90f6b62e"},
      // The neutral point (0, 1): 1 - y = 0, and u comes out 0.
      {"01", "0000000000000000000000000000000000000000000000000000000000000000"},
      // (0, -1), the point of order 2: u = 0.
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       "0000000000000000000000000000000000000000000000000000000000000000"},
      // y = 0: x^2 = -1 has a root, u = 1.
      {"00", "0100000000000000000000000000000000000000000000000000000000000000"},
      // x = 0 has no negative form.
      {"0100000000000000000000000000000000000000000000000000000000000080", std::nullopt},
      // No x for y = 2.
      {"02", std::nullopt},
      // y = p and y = 2^255 - 1 are not canonical.
      {"edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", std::nullopt},
      {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto u = montgomery_u(test_hex::array<32>(c.edwards));
    ASSERT_EQ(u.has_value(), c.u.has_value()) << c.edwards;
    if (u) {
      EXPECT_EQ(test_hex::text(*u), *c.u) << c.edwards;
    }
  }
}

}  // namespace
}  // namespace vm_crypto::edwards

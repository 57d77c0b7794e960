/*
 * Jets the Ed25519 arms by reading atoms from the subject, widening each into a fixed-size byte
 * array with fixed_bytes, and calling the vm_crypto ed25519 functions on those arrays. Each jet
 * wipes its seed copy with WipeOnExit when it returns. Results become atoms through key_atom or
 * atom_from_be_bytes, while veri answers with a loobean directly. An over-long seed is BAIL_EXIT
 * wherever a seed is read; over-long keys and signatures are handled differently in each jet.
 */
#include "vm/jets/lock/ed.h"

#include <array>
#include <optional>

#include "vm/context.h"
#include "vm/jets/lock/util.h"
#include "vm/jets/util.h"
#include "vm/panic.h"
#include "vm_crypto/ed25519.h"

namespace vm::jets::lock::ed {
namespace {

using noun::Atom;
using noun::D;
using jets::util::read;
using noun::Noun;
namespace as = jets::util::as;
namespace axis = jets::util::axis;
namespace crypto = vm_crypto::ed25519;

constexpr uint64_t KEY_BYTES = 32;
constexpr uint64_t SIGNATURE_BYTES = 64;

// The atom zero-extended to N bytes, or nothing when it is longer. Filled
// where it is returned, so that a seed leaves no other copy to wipe.
template <size_t N>
std::optional<std::array<uint8_t, N>> fixed_bytes(const Atom& atom) {
  // An atom of more than N significant bytes is refused. A shorter one fills the low bytes, and
  // the rest stay at the zero that the in-place construction gives them.
  if (jets::util::byte_length(atom) > N) return std::nullopt;
  std::optional<std::array<uint8_t, N>> bytes(std::in_place);
  util::copy_low_bytes(atom, *bytes);
  return bytes;
}

// A 32-byte key, secret or seed read little-endian. The library failing to run
// is a resource failure of this call, not a property of the sample.
JetResult key_atom(mem::NockStack& stack,
                   const std::expected<std::array<uint8_t, 32>, crypto::Ed25519Error>& key) {
  // Any library error becomes BAIL_FAIL; otherwise the 32 bytes are read little-endian into an
  // atom.
  if (!key) return std::unexpected(BAIL_FAIL);
  return Atom::from_le_bytes(stack, *key);
}

}  // namespace

JetResult jet_puck(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom>(subject, {axis::SAMPLE});
  if (!sample) return std::unexpected(sample.error());
  const auto [seed_atom] = *sample;
  auto seed = fixed_bytes<KEY_BYTES>(seed_atom);
  if (!seed) return std::unexpected(BAIL_EXIT);
  // The wipe runs on every return path, including the one through the library call.
  const util::WipeOnExit wipe(*seed);
  return key_atom(context.stack, crypto::ac_ed_puck(*seed));
}

JetResult jet_shar(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [public_key_atom, seed_atom] = *sample;
  // The seed is checked before the public key, so a sample where both are too long gives
  // BAIL_EXIT, not Punt.
  auto seed = fixed_bytes<KEY_BYTES>(seed_atom);
  if (!seed) return std::unexpected(BAIL_EXIT);
  const util::WipeOnExit wipe(*seed);
  // The arm handles an over-long key its own way.
  const auto public_key = fixed_bytes<KEY_BYTES>(public_key_atom);
  if (!public_key) return std::unexpected(JetErr::punt());
  const auto secret = crypto::ac_ed_shar(*public_key, *seed);
  // A key that is not a point yields the value 0. Any other library error goes on to key_atom and
  // becomes BAIL_FAIL.
  if (!secret && secret.error() == crypto::Ed25519Error::InvalidPublicKey) return D(0);
  return key_atom(context.stack, secret);
}

JetResult jet_sign(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [message, seed_atom] = *sample;
  auto seed = fixed_bytes<KEY_BYTES>(seed_atom);
  if (!seed) return std::unexpected(BAIL_EXIT);
  const util::WipeOnExit wipe(*seed);
  const auto signature = crypto::ac_ed_sign(jets::util::significant_bytes(message), *seed);
  // A failed signing panics instead of returning a bail.
  if (!signature) panic("signature operation failed");
  return util::atom_from_be_bytes(context.stack, *signature);
}

JetResult jet_veri(interpreter::Context&, Noun subject) {
  const auto sample = read<as::Atom, as::Atom, as::Atom>(subject, {axis::HEAD, axis::SECOND, axis::THIRD});
  if (!sample) return std::unexpected(sample.error());
  const auto [signature_atom, message, public_key_atom] = *sample;
  // An over-long signature or key is answered with 1 (no) rather than a bail. Only a library
  // failure gives BAIL_FAIL, and a valid signature gives 0.
  const Noun no = D(1);
  const auto signature = fixed_bytes<SIGNATURE_BYTES>(signature_atom);
  if (!signature) return no;
  const auto public_key = fixed_bytes<KEY_BYTES>(public_key_atom);
  if (!public_key) return no;
  const auto valid = crypto::ac_ed_veri(jets::util::significant_bytes(message), *public_key, *signature);
  if (!valid) return std::unexpected(BAIL_FAIL);
  return *valid ? D(0) : no;
}

}  // namespace vm::jets::lock::ed

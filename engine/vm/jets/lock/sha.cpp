#include "vm/jets/lock/sha.h"

#include "vm/context.h"
#include "vm/jets/lock/util.h"
#include "vm/jets/util.h"
#include "vm_crypto/sha.h"

namespace vm::jets::lock::sha {
namespace {

using noun::Atom;
using jets::util::read;
using noun::Noun;
namespace as = jets::util::as;
namespace axis = jets::util::axis;
namespace crypto = vm_crypto::sha;

template <size_t N>
using Digest = std::expected<std::array<uint8_t, N>, crypto::ShaError>;

// The digest read little-endian. The hash library failing to run is a
// resource failure of this call, not a property of the sample.
template <size_t N>
JetResult le_atom(mem::NockStack& stack, const Digest<N>& digest) {
  if (!digest) return std::unexpected(BAIL_FAIL);
  return Atom::from_le_bytes(stack, *digest);
}

// The len bytes that a length-taking arm hashes: a view of msg's own bytes
// when it has that many (msg must outlive it), else a zero-padded copy in the
// current frame, refused with BAIL_FAIL when it and the largest digest atom
// could not both fit.
std::expected<std::span<const uint8_t>, JetErr> sized_message(mem::NockStack& stack,
                                                              const Atom& msg, Atom len) {
  constexpr uint64_t DIGEST_ATOM_WORDS = 2 + 8;
  const auto count = jets::util::direct_value(len);
  if (!count) return std::unexpected(count.error());
  const auto own = jets::util::significant_bytes(msg);
  if (*count <= own.size()) return own.first(*count);
  if (!jets::util::has_room(stack, jets::util::words_for(*count) + DIGEST_ATOM_WORDS)) {
    return std::unexpected(BAIL_FAIL);
  }
  const auto copy = jets::util::scratch(stack, *count);
  util::copy_low_bytes(msg, copy);
  return copy;
}

template <auto Hash, size_t N>
JetResult hash_sized(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [length, bytes] = *sample;
  const auto message = sized_message(context.stack, bytes, length);
  if (!message) return std::unexpected(message.error());
  return le_atom<N>(context.stack, Hash(*message));
}

}  // namespace

JetResult jet_shax(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom>(subject, {axis::SAMPLE});
  if (!sample) return std::unexpected(sample.error());
  const auto [a] = *sample;
  return le_atom(context.stack, crypto::ac_shay(jets::util::significant_bytes(a)));
}

JetResult jet_shay(interpreter::Context& context, Noun subject) {
  return hash_sized<crypto::ac_shay, 32>(context, subject);
}

JetResult jet_shal(interpreter::Context& context, Noun subject) {
  return hash_sized<crypto::ac_shal, 64>(context, subject);
}

// ac_sha1 hashes the message last byte first and returns the digest last byte
// first, which makes both big-endian on the atom side.
JetResult jet_sha1(interpreter::Context& context, Noun subject) {
  return hash_sized<crypto::ac_sha1, 20>(context, subject);
}

JetResult jet_shas(interpreter::Context& context, Noun subject) {
  const auto sample = read<as::Atom, as::Atom>(subject, {axis::HEAD, axis::TAIL});
  if (!sample) return std::unexpected(sample.error());
  const auto [salt, message] = *sample;
  return le_atom(context.stack, crypto::ac_shas(jets::util::significant_bytes(message),
                                                jets::util::significant_bytes(salt)));
}

}  // namespace vm::jets::lock::sha

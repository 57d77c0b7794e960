/*
 * Reads an Argon2 request from a gate subject and its door, and returns the hash tag as an atom.
 * read_request parses every field before it fails on any, so each malformed part gives the same
 * BAIL_EXIT. bytes_at turns each [len data] pair into a buffer of exactly len bytes. argon2_jet
 * then bounds the tag length, checks that the stack has room for the result, and runs the hash
 * into a zeroed tag buffer.
 */
#include "prover_jets/jets/crypto_jets.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "prover_jets/form/crypto/argon2.h"
#include "vm/interpreter.h"
#include "vm/jets/util.h"

namespace prover_jets::jets::crypto_jets {
namespace {

using form::crypto::argon2::Argon2Settings;
using form::crypto::argon2::Argon2Type;
using vm::jets::BAIL_EXIT;
using vm::jets::BAIL_FAIL;
using vm::jets::JetErr;

// Argon2 takes no input of 2^32 bytes or more, so no byte string read here
// is allocated past that.
constexpr uint64_t MAX_BYTES = std::numeric_limits<uint32_t>::max();

// Type cords: the text's first byte is the atom's least significant.
constexpr uint64_t CORD_D = 'd';
constexpr uint64_t CORD_I = 'i';
// The two-letter cord id: 'i' in the low byte and 'd' one byte above it.
constexpr uint64_t CORD_ID = 'i' | ('d' << 8);

// The len bytes of [len data]: data's bytes from its most significant down,
// then zeros up to len. Data wider than len is refused, never cut.
std::expected<std::vector<uint8_t>, JetErr> bytes_at(Noun noun, uint64_t axis) {
  // The item at axis must be a cell; a missing axis or an atom there both give BAIL_EXIT.
  const auto item = vm::jets::util::slot(noun, axis);
  if (!item || !item->is_cell()) return std::unexpected(BAIL_EXIT);
  const vm::noun::Cell pair = item->as_cell_unchecked();
  const auto length = vm::jets::util::as::Word::from(pair.head());
  if (!length || *length > MAX_BYTES || !pair.tail().is_atom()) return std::unexpected(BAIL_EXIT);
  const vm::noun::Atom data = pair.tail().as_atom_unchecked();
  const auto significant = vm::jets::util::significant_bytes(data);
  // With len 4 and three significant bytes, the buffer is those three bytes and then one zero
  // byte; with len 2 it bails.
  if (significant.size() > *length) return std::unexpected(BAIL_EXIT);
  std::vector<uint8_t> bytes(*length, 0);
  // Reversed into the front of the buffer, so the most significant byte comes first and the zero
  // padding stays at the end.
  std::reverse_copy(significant.begin(), significant.end(), bytes.begin());
  return bytes;
}

std::expected<Argon2Type, JetErr> type_of(Noun noun) {
  if (!noun.is_atom()) return std::unexpected(BAIL_EXIT);
  // Indirect atoms map to 0, which matches no cord, so they bail like any other unknown type.
  switch (noun.is_direct() ? noun.raw() : 0) {
    case CORD_D: return Argon2Type::D;
    case CORD_I: return Argon2Type::I;
    case CORD_ID: return Argon2Type::Id;
    default: return std::unexpected(BAIL_EXIT);
  }
}

std::expected<uint32_t, JetErr> version_of(uint64_t word) {
  // Only the low byte of the word counts, so a word of 0x113 is read as 0x13 and accepted.
  const auto version = static_cast<uint8_t>(word);
  if (version != 0x10 && version != 0x13) return std::unexpected(BAIL_EXIT);
  return version;
}

struct Request {
  uint64_t tag_length;
  Argon2Settings settings;
  std::vector<uint8_t> message;
  std::vector<uint8_t> salt;
};

std::expected<Request, JetErr> read_request(Noun subject) {
  // The door's sample sits at axis 30 of the subject; every parameter below is read relative to
  // it.
  const auto door = vm::jets::util::slot(subject, 30);
  if (!door) return std::unexpected(door.error());
  namespace as = vm::jets::util::as;
  // Axes 2, 6, 14 and so on are the heads of the sample's successive tails; 254 and 255 are the
  // head and tail of the last tail.
  const auto parameters =
      vm::jets::util::read<as::Word, as::Noun, as::Word, as::Word, as::Word, as::Word>(*door, {2, 6, 14, 30, 62, 126});
  if (!parameters) return std::unexpected(BAIL_EXIT);
  const auto [tag_length, type_noun, version, parallelism, memory, time] = *parameters;
  auto secret = bytes_at(*door, 254);
  auto associated_data = bytes_at(*door, 255);
  const auto type = type_of(type_noun);
  const auto version_byte = version_of(version);
  auto message = bytes_at(subject, 12);
  auto salt = bytes_at(subject, 13);
  // Every part is parsed first, so one check covers all failures and maps each of them to
  // BAIL_EXIT.
  if (!secret || !associated_data || !type || !version_byte || !message || !salt) {
    return std::unexpected(BAIL_EXIT);
  }
  // Memory, time and parallelism are cut to their low 32 bits here without a range check.
  Argon2Settings settings{static_cast<uint32_t>(memory), static_cast<uint32_t>(time),
                          static_cast<uint32_t>(parallelism), std::move(*associated_data),
                          std::move(*secret), *version_byte, *type};
  return Request{tag_length, std::move(settings), std::move(*message), std::move(*salt)};
}

}  // namespace

JetResult argon2_jet(Context& context, Noun subject) {
  auto request = read_request(subject);
  if (!request) return std::unexpected(request.error());
  // The tag length is checked whole before the buffer exists: a length past
  // 32 bits must not wrap into a valid one.
  if (request->tag_length < 4 || request->tag_length > MAX_BYTES) return std::unexpected(BAIL_EXIT);
  // The tag atom needs its words plus two more; a stack without that room gives BAIL_FAIL, not
  // BAIL_EXIT.
  if (!vm::jets::util::has_room(context.stack, vm::jets::util::words_for(request->tag_length) + 2)) {
    return std::unexpected(BAIL_FAIL);
  }
  std::vector<uint8_t> tag(request->tag_length, 0);
  const auto hashed = form::crypto::argon2::argon2_hook(std::move(request->settings),
                                                        request->message, request->salt, tag);
  // Any refusal by the Argon2 hook, whatever its cause, becomes BAIL_EXIT.
  if (!hashed) return std::unexpected(BAIL_EXIT);
  return vm::noun::Atom::from_le_bytes(context.stack, tag);
}

}  // namespace prover_jets::jets::crypto_jets

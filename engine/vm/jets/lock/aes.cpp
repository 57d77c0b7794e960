#include "vm/jets/lock/aes.h"

#include <array>

#include "vm/context.h"
#include "vm/jets/lock/util.h"
#include "vm/jets/util.h"
#include "vm_crypto/aes_siv.h"

namespace vm::jets::lock::aes {
namespace {

using noun::Atom;
using noun::Cell;
using noun::D;
using jets::util::read;
using noun::Noun;
namespace as = jets::util::as;
namespace crypto = vm_crypto::aes_siv;

constexpr uint64_t MAX_ITEMS = crypto::kMaxAssociatedData;

// The door's key in its big-endian form over the door's key size.
class DoorKey {
 public:
  // Punt for a key longer than `size` bytes: the arm handles it its own way.
  static std::expected<DoorKey, JetErr> read(const Atom& key, size_t size) {
    if (jets::util::byte_length(key) > size) return std::unexpected(JetErr::punt());
    // Filled where it is returned, so that no other copy is left to wipe.
    std::expected<DoorKey, JetErr> door_key{DoorKey(size)};
    util::copy_low_bytes_reversed(key, door_key->bytes());
    return door_key;
  }

  std::span<uint8_t> bytes() { return std::span(bytes_).first(size_); }

 private:
  explicit DoorKey(size_t size) : size_(size) {}
  std::array<uint8_t, 64> bytes_{};
  size_t size_;
};

// The associated-data list, walked once for its shape before anything of it
// is copied.
struct AssociatedData {
  Noun list;
  uint64_t items;
  uint64_t words;  // of the copies; summed over the first MAX_ITEMS + 1 items only
};

// The list at subject axis 61. BAIL_EXIT for a missing axis, an item that is
// a cell or a list that ends in a non-zero atom.
std::expected<AssociatedData, JetErr> associated_data(Noun subject) {
  const auto list = jets::util::slot(subject, 61);
  if (!list) return std::unexpected(list.error());
  AssociatedData data{*list, 0, 0};
  Noun rest = *list;
  for (; rest.is_cell(); rest = rest.as_cell_unchecked().tail()) {
    const Noun item = rest.as_cell_unchecked().head();
    if (item.is_cell()) return std::unexpected(BAIL_EXIT);
    if (++data.items <= MAX_ITEMS + 1) data.words += item.as_atom_unchecked().size();
  }
  if (rest.raw() != 0) return std::unexpected(BAIL_EXIT);
  return data;
}

// Copies of the items in list order, each the 8w-byte big-endian form of an
// item of w words (a direct atom is one word, 0 included). The caller checked
// the room for them; `views` has one place per item.
void header_slices(mem::NockStack& stack, const AssociatedData& data,
                   std::span<std::span<const uint8_t>> views) {
  Noun rest = data.list;
  for (auto& view : views) {
    const Cell cell = rest.as_cell_unchecked();
    const Atom item = cell.head().as_atom_unchecked();
    const auto copy = jets::util::scratch(stack, item.size() * 8);
    util::copy_low_bytes_reversed(item, copy);
    view = copy;
    rest = cell.tail();
  }
}

// Every refusal of the cipher other than a broken library is left to the arm.
JetErr refusal(crypto::AesSivError error) {
  return error == crypto::AesSivError::LibraryFailure ? BAIL_FAIL : JetErr::punt();
}

// What the cipher reads, copied into the current frame in big-endian form:
// the associated-data strings and one text (the plaintext or ciphertext).
struct CipherInputs {
  std::array<std::span<const uint8_t>, MAX_ITEMS> views;
  size_t items;
  std::span<const uint8_t> text;

  crypto::AssociatedData headers() const { return std::span(views).first(items); }
};

// Punt for more than MAX_ITEMS strings, which the cipher refuses; BAIL_FAIL
// when the copies, a text of `length` bytes, an output as long and the few
// cells and small atoms of the result could not fit the stack.
std::expected<CipherInputs, JetErr> copy_inputs(mem::NockStack& stack, const AssociatedData& data,
                                                const Atom& text, uint64_t length) {
  constexpr uint64_t RESULT_WORDS = 16;
  if (data.items > MAX_ITEMS) return std::unexpected(JetErr::punt());
  if (!jets::util::has_room(stack, data.words + 2 * jets::util::words_for(length) + RESULT_WORDS)) {
    return std::unexpected(BAIL_FAIL);
  }
  CipherInputs inputs;
  inputs.items = data.items;
  header_slices(stack, data, std::span(inputs.views).first(data.items));
  const auto copy = jets::util::scratch(stack, length);
  util::copy_low_bytes_reversed(text, copy);
  inputs.text = copy;
  return inputs;
}

JetResult seal(interpreter::Context& context, Noun subject, size_t key_size) {
  // The door's key is at 60, its sample [txt] at 6.
  const auto sample = read<as::Atom, as::Atom>(subject, {6, 60});
  if (!sample) return std::unexpected(sample.error());
  const auto [txt, key_atom] = *sample;
  auto key = DoorKey::read(key_atom, key_size);
  if (!key) return std::unexpected(key.error());
  const util::WipeOnExit wipe(key->bytes());
  const auto data = associated_data(subject);
  if (!data) return std::unexpected(data.error());
  const uint64_t length = jets::util::byte_length(txt);
  mem::NockStack& stack = context.stack;
  const auto inputs = copy_inputs(stack, *data, txt, length);
  if (!inputs) return std::unexpected(inputs.error());
  const auto sealed = crypto::encrypt(key->bytes(), inputs->headers(), inputs->text);
  if (!sealed) return std::unexpected(refusal(sealed.error()));
  const Atom iv = util::atom_from_be_bytes(stack, sealed->iv);
  const Atom cipher = util::atom_from_be_bytes(stack, sealed->ciphertext);
  return Cell::new_tuple(stack, {iv, D(length), cipher});
}

JetResult unseal(interpreter::Context& context, Noun subject, size_t key_size) {
  // The door's key is at 60, its sample [iv len txt] at 6.
  const auto sample = read<as::Atom, as::Atom, as::Atom, as::Atom>(subject, {12, 26, 27, 60});
  if (!sample) return std::unexpected(sample.error());
  const auto [iv_atom, len, txt, key_atom] = *sample;
  auto key = DoorKey::read(key_atom, key_size);
  if (!key) return std::unexpected(key.error());
  const util::WipeOnExit wipe(key->bytes());
  const auto length = jets::util::direct_value(len);
  if (!length) return std::unexpected(length.error());
  const auto data = associated_data(subject);
  if (!data) return std::unexpected(data.error());
  mem::NockStack& stack = context.stack;
  const auto inputs = copy_inputs(stack, *data, txt, *length);
  if (!inputs) return std::unexpected(inputs.error());
  crypto::Iv iv;
  util::copy_low_bytes_reversed(iv_atom, iv);
  const auto plaintext = crypto::decrypt(key->bytes(), inputs->headers(), iv, inputs->text);
  if (!plaintext) return std::unexpected(refusal(plaintext.error()));
  return Cell::new_(stack, D(0), util::atom_from_be_bytes(stack, *plaintext));
}

}  // namespace

JetResult jet_siva_en(interpreter::Context& context, Noun subject) {
  return seal(context, subject, 32);
}
JetResult jet_sivb_en(interpreter::Context& context, Noun subject) {
  return seal(context, subject, 48);
}
JetResult jet_sivc_en(interpreter::Context& context, Noun subject) {
  return seal(context, subject, 64);
}

JetResult jet_siva_de(interpreter::Context& context, Noun subject) {
  return unseal(context, subject, 32);
}
JetResult jet_sivb_de(interpreter::Context& context, Noun subject) {
  return unseal(context, subject, 48);
}
JetResult jet_sivc_de(interpreter::Context& context, Noun subject) {
  return unseal(context, subject, 64);
}

}  // namespace vm::jets::lock::aes

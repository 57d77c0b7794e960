#include "standin/kernel.h"

#include <bit>
#include <initializer_list>

#include "nockhost/app/wire.h"
#include "vm/serialization.h"

namespace kernels::standin {
namespace {

using nockhost::app::wire::text_atom;
using vm::mem::NockStack;
using vm::noun::Atom;
using vm::noun::Cell;
using vm::noun::D;
using vm::noun::Noun;

// The axis of `inner` within the noun at `outer`.
constexpr uint64_t at(uint64_t outer, uint64_t inner) {
  const int below = std::bit_width(inner) - 1;
  return (outer << below) | (inner & ((uint64_t{1} << below) - 1));
}

// Axes in a gate's subject [formula [sample core]].
constexpr uint64_t SAMPLE = 6;
constexpr uint64_t BATTERY = at(7, 2);
constexpr uint64_t COUNTER = at(7, 6);
// In a job [event [tag wire] eny 0 now cause] and a crud [event wire goof eny 0 now cause].
constexpr uint64_t JOB_TAG = at(SAMPLE, 12);
constexpr uint64_t JOB_WIRE = at(SAMPLE, 13);
constexpr uint64_t POKE_CAUSE = at(SAMPLE, 63);
constexpr uint64_t CRUD_CAUSE = at(SAMPLE, 127);

// Nock formulas written as calls; every operand is itself a formula.
class Formulas {
 public:
  explicit Formulas(NockStack& stack) : stack_(stack) {}

  Noun cons(Noun head, Noun tail) { return Cell::new_(stack_, head, tail); }
  Noun tuple(std::initializer_list<Noun> nouns) { return Cell::new_tuple(stack_, nouns); }
  Noun text(std::string_view text) { return text_atom(stack_, text); }
  Noun slot(uint64_t axis) { return cons(D(0), D(axis)); }
  Noun quote(Noun value) { return cons(D(1), value); }
  Noun quote_text(std::string_view value) { return quote(text(value)); }
  Noun is_cell(Noun formula) { return cons(D(3), formula); }
  Noun inc(Noun formula) { return cons(D(4), formula); }
  Noun eq(Noun a, Noun b) { return tuple({D(5), a, b}); }
  Noun if_(Noun test, Noun yes, Noun no) { return tuple({D(6), test, yes, no}); }
  Noun crash() { return slot(0); }
  // Runs `first` for its effect only, then `then` on the same subject.
  Noun after(Noun first, Noun then) { return tuple({D(7), tuple({D(8), first, slot(3)}), then}); }
  // The mode at `cause` equals `mode`.
  Noun is_mode(uint64_t cause, std::string_view mode) {
    return eq(quote_text(mode), slot(at(cause, 2)));
  }

 private:
  NockStack& stack_;
};

// The answers of the poke gate to a cause at `cause`.
class Answers {
 public:
  Answers(Formulas& f, uint64_t cause)
      : f_(f),
        cause_(cause),
        header_(at(cause, 6)),
        nonce_(at(cause, 14)),
        target_(at(cause, 30)),
        pow_len_(at(cause, 31)) {}

  // [effects [battery [+(counter) 0]]]
  Noun answer(Noun effects) {
    return f_.cons(effects, f_.cons(f_.slot(BATTERY), f_.cons(f_.inc(f_.slot(COUNTER)), f_.quote(D(0)))));
  }
  Noun no_effects() { return answer(f_.quote(D(0))); }
  Noun found() {
    const Noun poke = f_.tuple({f_.quote_text("pow"), f_.slot(header_), f_.slot(cause_), dig(),
                                f_.slot(target_), f_.slot(pow_len_)});
    return mine_result(0, f_.cons(f_.slot(nonce_), poke));
  }
  Noun missed() { return mine_result(1, next()); }
  Noun walk() { return f_.if_(f_.eq(dig(), f_.slot(pow_len_)), found(), missed()); }
  Noun flip() { return f_.if_(f_.is_cell(f_.slot(nonce_)), found(), f_.quote(D(0))); }
  Noun echo() { return mine_result(1, f_.slot(cause_)); }
  Noun count() { return f_.inc(f_.slot(COUNTER)); }
  Noun spin() { return f_.after(spin_loop(), missed()); }

 private:
  // [[%mine-result [flag payload]] 0]
  Noun mine_result(uint64_t flag, Noun payload) {
    const Noun effect = f_.cons(f_.quote_text("mine-result"), f_.cons(f_.quote(D(flag)), payload));
    return f_.cons(effect, f_.quote(D(0)));
  }
  Noun dig() {
    return f_.if_(f_.is_cell(f_.slot(nonce_)), f_.slot(at(nonce_, 2)), f_.slot(nonce_));
  }
  Noun next() {
    const Noun bumped_head = f_.cons(f_.inc(f_.slot(at(nonce_, 2))), f_.slot(at(nonce_, 3)));
    return f_.if_(f_.is_cell(f_.slot(nonce_)), bumped_head, f_.inc(f_.slot(nonce_)));
  }
  // Builds the core [step [0 pow_len]] and runs it: step counts its sample
  // [i limit] up to limit, each increment under %bout, which re-enters the
  // interpreter and so sees a cancel.
  Noun spin_loop() {
    const Noun bout_inc = f_.tuple({D(11), f_.cons(f_.text("bout"), f_.quote(D(0))), f_.inc(f_.slot(6))});
    const Noun recur = f_.tuple({D(9), D(2), D(10), f_.cons(D(6), bout_inc), f_.slot(1)});
    const Noun step = f_.if_(f_.eq(f_.slot(6), f_.slot(7)), f_.quote(D(0)), recur);
    const Noun core = f_.cons(f_.quote(step), f_.cons(f_.quote(D(0)), f_.slot(pow_len_)));
    return f_.tuple({D(7), core, D(9), D(2), f_.slot(1)});
  }

  Formulas& f_;
  uint64_t cause_, header_, nonce_, target_, pow_len_;
};

Noun poke_dispatch(NockStack& stack, Formulas& f) {
  Answers a(f, POKE_CAUSE);
  auto bad = [&](Noun effects) { return a.answer(f.quote(effects)); };
  const Noun mine_result = f.text("mine-result");
  const std::pair<std::string_view, Noun> modes[] = {
      {"find", a.answer(a.found())},
      {"miss", a.answer(a.missed())},
      {"walk", a.answer(a.walk())},
      {"flip", a.answer(a.flip())},
      {"echo", a.answer(a.echo())},
      {"none", a.no_effects()},
      {"count", a.answer(a.count())},
      {"spin", a.answer(a.spin())},
      {"spin-hard", a.answer(a.spin())},
      {"bad-root", bad(D(5))},
      {"bad-first", bad(f.tuple({D(7), D(0)}))},
      {"bad-poke", bad(f.tuple({f.text("poke"), D(0)}))},
      {"bad-tag", bad(f.tuple({f.tuple({f.text("mine-resulT"), D(1), D(0)}), D(0)}))},
      {"bad-tail", bad(f.tuple({f.tuple({mine_result, D(0)}), D(0)}))},
      {"bad-found", bad(f.tuple({f.tuple({mine_result, D(0), D(7)}), D(0)}))},
      {"end", f.quote(D(0))},
  };
  Noun dispatch = f.crash();
  for (size_t i = std::size(modes); i-- > 0;) {
    dispatch = f.if_(f.is_mode(POKE_CAUSE, modes[i].first), modes[i].second, dispatch);
  }
  const Noun wire = Cell::new_tuple(stack, {text_atom(stack, "miner"), D(1), text_atom(stack, "candidate"), D(0)});
  const Noun wrong_wire = a.answer(f.cons(f.quote_text("wrong-wire"), f.slot(JOB_WIRE)));
  return f.if_(f.eq(f.quote(wire), f.slot(JOB_WIRE)), dispatch, wrong_wire);
}

Noun crud_dispatch(Formulas& f) {
  Answers a(f, CRUD_CAUSE);
  return f.if_(f.is_mode(CRUD_CAUSE, "spin"), a.no_effects(),
               f.if_(f.is_mode(CRUD_CAUSE, "crash"), a.no_effects(), f.crash()));
}

// A gate formula that crashes for the sample %crash and otherwise runs `formula`.
Noun crash_on_crash(Formulas& f, Noun formula) {
  return f.if_(f.eq(f.quote_text("crash"), f.slot(SAMPLE)), f.crash(), formula);
}

}  // namespace

Noun arm(NockStack& stack, Noun gate_formula) {
  Formulas f(stack);
  return f.cons(f.quote(gate_formula), f.cons(f.quote(D(0)), f.slot(1)));
}

Noun load_arm(NockStack& stack) {
  Formulas f(stack);
  const Noun core = f.cons(f.slot(BATTERY), f.cons(f.slot(SAMPLE), f.quote(D(0))));
  return arm(stack, crash_on_crash(f, core));
}

Noun peek_arm(NockStack& stack) {
  Formulas f(stack);
  return arm(stack, crash_on_crash(f, f.cons(f.slot(SAMPLE), f.slot(COUNTER))));
}

Noun poke_arm(NockStack& stack) {
  Formulas f(stack);
  const Noun is_poke = f.eq(f.quote_text("poke"), f.slot(JOB_TAG));
  return arm(stack, f.if_(is_poke, poke_dispatch(stack, f), crud_dispatch(f)));
}

Noun battery(NockStack& stack, Noun load, Noun peek, Noun poke) {
  return Cell::new_tuple(stack, {load, D(0), peek, poke});
}

Noun raw_kernel(NockStack& stack, Noun core) {
  return Cell::new_(stack, Cell::new_(stack, D(1), core), D(0));
}

Noun kernel(NockStack& stack) {
  const Noun core_battery = battery(stack, load_arm(stack), peek_arm(stack), poke_arm(stack));
  return raw_kernel(stack, Cell::new_tuple(stack, {core_battery, D(0), D(0)}));
}

std::vector<uint8_t> kernel_jam() {
  NockStack stack(uint64_t{1} << 20, 0);
  const Atom jammed = vm::serialization::jam(stack, kernel(stack));
  const uint64_t bytes = (vm::serialization::met0_usize(jammed) + 7) / 8;
  const uint64_t direct = jammed.as_noun().raw();
  const uint8_t* data = jammed.is_direct() ? reinterpret_cast<const uint8_t*>(&direct)
                                           : jammed.as_indirect()->as_bytes().data();
  return std::vector<uint8_t>(data, data + bytes);
}

}  // namespace kernels::standin

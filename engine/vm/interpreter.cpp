#include "vm/interpreter.h"

#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "vm/interpreter/hints.h"
#include "vm/panic.h"
#include "vm/unifying_equality.h"

namespace vm::interpreter {
namespace {

using mem::NockStack;
using noun::Atom;
using noun::Cell;
using noun::D;
using noun::IndirectAtom;

// Local slots of an evaluation frame.
constexpr uint64_t MEAN_SLOT = 0;
constexpr uint64_t TRACE_SLOT = trace::ENTRY_LOCAL;
constexpr uint64_t FRAME_SLOTS = 2;

// The kinds of work entry. An entry runs in phases; each phase starts when
// the formula the previous one pushed has left its product in `res_`. Phase 0
// of an entry whose first step is evaluating a child never runs: push_formula
// pushes the entry at phase 1 and descends into that child at once. Nock 0
// and 1 have no entry: push_formula gives their product at once.
enum Kind : uint8_t {
  // The bottom of an evaluation: pops the entry frame and gives `res_`.
  Done,
  // The bottom of a non-tail call's frame: pops that frame, carrying `res_`
  // into the caller's.
  Ret,
  // An autocons [f g].
  //   1: a = f, b = g. Keeps f's product in a and runs g.
  //   2: a = f's product. Conses [a res_].
  Cons,
  // Nock 2 [b c].
  //   1: a = b, b = c. Keeps b's product (the new subject) in a, runs c.
  //   2: a = new subject. Runs c's product against it; in tail position the
  //      entry goes, otherwise a keeps the caller's subject and a frame is
  //      pushed for the call.
  //   3: a = caller's subject, put back.
  Evaluate,
  // Nock 3 b.  1: a = b. Tests res_.
  CellTest,
  // Nock 4 b.  1: a = b. Increments res_.
  Increment,
  // Nock 5 [b c].
  //   1: a = b, b = c. Keeps b's product in a and runs c.
  //   2: a = b's product. Compares it with res_.
  Equals,
  // Nock 6 [b c d].  1: a = b, b = c, c = d. Runs c or d on res_ 0 or 1.
  IfThenElse,
  // Nock 7 [b c].
  //   1: a = b, b = c. Runs c against res_; keeps the subject in a unless
  //      in tail position.
  //   2: a = the subject, put back.
  Compose,
  // Nock 8 [b c]: as Compose, against [res_ subject].
  Push,
  // Nock 9 [b c].
  //   1: a = axis b, b = c. res_ is the core: a jet answers, or the arm runs
  //      as Evaluate's phase 2 does, b keeping the subject.
  //   2: b = the caller's subject, put back.
  Invoke,
  // Nock 10 [[b c] d].
  //   1: a = axis b, b = d, c = c. Keeps d's product (the tree) in b, runs c.
  //   2: b = the tree. Puts res_ at axis a of it.
  Edit,
  // Nock 11 [[tag clue] body]: a = tag, b = clue, c = body; phases in
  // HintPhase. At HINT_CLUE the memo cache may answer at once; otherwise the
  // clue runs and b then holds its product.
  DynamicHint,
  // Nock 11 [tag body]: a = tag, b = body; starts at HINT_BEFORE.
  StaticHint,
  // Nock 12 [ref path].
  //   1: a = ref, b = path. Keeps ref's product in a and runs path.
  //   2: a = the reference, res_ = the path. Asks the innermost handler.
  Scry,
};

// The phases of a hint entry.
enum HintPhase : uint8_t {
  // A dynamic hint's clue is about to run (the memo cache is asked first).
  HINT_CLUE = 0,
  // The before-body handler runs; it may answer instead of the body, or the
  // body runs (the entry goes in tail position).
  HINT_BEFORE = 1,
  // The body has given res_: the after-body handler runs.
  HINT_AFTER = 2,
};

// One work entry: kind, phase and tail flag share the first word, the payload
// nouns follow.
struct Work {
  Kind kind;
  uint8_t phase;
  bool tail;
  Noun a, b, c;
};
static_assert(sizeof(Work) == 32 && std::is_trivially_copyable_v<Work>);

Noun* local(NockStack& stack, uint64_t slot) {
  return reinterpret_cast<Noun*>(stack.local_pointer(slot));
}

// Nock's slot operator: the axis bits below the leading one, from the top,
// pick head (0) or tail (1). False when the axis is 0 or walks through an atom.
// (An out-parameter, not an optional: returning a flag byte beside the noun
// stalls the load that reads them back.)
inline bool slot_atom(Noun noun, Noun axis, Noun& at) {
  if (!axis.is_direct()) [[unlikely]] {
    const auto found = noun.raw_slot(axis.as_atom_unchecked());
    if (!found) return false;
    at = *found;
    return true;
  }
  const uint64_t bits = axis.raw();
  if (bits == 0) return false;
  for (int bit = 62 - std::countl_zero(bits); bit >= 0; --bit) {
    if (!noun.is_cell()) return false;
    const Cell cell = noun.as_cell_unchecked();
    noun = (bits >> bit) & 1 ? cell.tail() : cell.head();
  }
  at = noun;
  return true;
}

bool equal(NockStack& stack, Noun* a, Noun* b) {
  if (a->is_same(*b)) return true;
  if (!a->is_allocated() || !b->is_allocated()) return false;
  return unifying_equality::unifying_equality(stack, a, b);
}

// The tree with `patch` at `axis`, sharing everything off the path.
std::optional<Noun> edit(NockStack& stack, Noun axis, Noun tree, Noun patch) {
  const Atom axis_atom = axis.as_atom_unchecked();
  const auto bits = axis_atom.as_bitslice();
  const auto top = bits.highest_one();
  if (!top) return std::nullopt;
  Noun product = patch;
  Noun* destination = &product;
  Noun at = tree;
  for (uint64_t bit = *top; bit-- > 0;) {
    if (!at.is_cell()) return std::nullopt;
    const Cell old = at.as_cell_unchecked();
    auto [cell, memory] = Cell::new_uninit(stack);
    *destination = cell;
    if (bits[bit]) {
      memory->head = old.head();
      destination = &memory->tail;
      at = old.tail();
    } else {
      memory->tail = old.tail();
      destination = &memory->head;
      at = old.head();
    }
  }
  *destination = patch;
  return product;
}


class Evaluation {
 public:
  Evaluation(Context& context, Noun subject)
      : context_(context), stack_(context.stack), subject_(subject) {}

  // Runs the work loop from the entry frame. On success the entry frame is
  // gone; on failure the frames stay for the failure path.
  Result run(Noun formula);

 private:
  Work* top() { return stack_.top<Work>(); }
  void pop() { stack_.pop<Work>(); }
  void push_entry(Kind kind, uint8_t phase, bool tail, Noun a, Noun b = D(0), Noun c = D(0)) {
    *stack_.push<Work>() = Work{kind, phase, tail, a, b, c};
  }
  // Decodes a formula and starts it; false for a malformed formula.
  bool push_formula(Noun formula, bool tail);
  // Phase 1 of Cons, Evaluate, Equals and Scry: keep the first product in the
  // entry and start the second formula.
  bool push_second(Work& work) {
    work.a = res_;
    work.phase = 2;
    return push_formula(work.b, false);
  }
  // Nock 2 and 9 about to run their formula: in tail position the entry goes;
  // otherwise it keeps the subject in `saved` for `restore_phase` and the call
  // gets a frame of its own.
  void enter_call(Work& work, Noun& saved, uint8_t restore_phase) {
    if (work.tail) {
      pop();
      return;
    }
    saved = subject_;
    work.phase = restore_phase;
    push_call_frame();
  }
  // A frame for a non-tail Nock 2 or 9, inheriting the caller's mean stack.
  void push_call_frame();
  // Writes the top frame's trace records, copies what outlives the frame into
  // the frame below and pops it.
  void pop_frame();
  // A registered core is about to run its arm as Nock: record the call in the
  // top frame. Tracing costs one test per call while it is off.
  void trace_call(Noun& core) {
    if (context_.trace_info) [[unlikely]] record_traced_call(core);
  }
  void record_traced_call(Noun& core);

  // Invoke phase 1, every hint phase and Scry phase 2; a failure ends the loop.
  std::optional<Error> call_arm(Work& work);
  std::optional<Error> step_hint(Work& work);
  std::optional<Error> ask_scry_handler(Work& work);

  Context& context_;
  NockStack& stack_;
  Noun subject_;
  Noun res_ = D(0);
};

// Phase 0 of every entry that starts by evaluating its first child is done
// here: the entry is pushed at phase 1 and the walk descends into that child,
// so each formula costs one dispatch less. Nock 0 and 1 need no entry at all:
// their product is ready at once.
bool Evaluation::push_formula(Noun formula, bool tail) {
  while (true) {
    if (!formula.is_cell()) return false;
    const Cell cell = formula.as_cell_unchecked();
    const Noun op = cell.head();
    const Noun args = cell.tail();
    if (op.is_cell()) {
      push_entry(Cons, 1, false, op, args);
      formula = op;
      tail = false;
      continue;
    }
    if (!op.is_direct()) return false;
    if (op.raw() == 0) return args.is_atom() && slot_atom(subject_, args, res_);
    if (op.raw() == 1) {
      res_ = args;
      return true;
    }
    Kind kind;
    Noun first = args;
    Noun second = D(0);
    Noun third = D(0);
    bool keeps_tail = false;
    // The operators of two formulas [b c]; `keeps` says whether c runs in the
    // entry's tail position.
    const auto two_formulas = [&](Kind two_kind, bool keeps) {
      if (!args.is_cell()) return false;
      kind = two_kind;
      keeps_tail = keeps;
      first = args.as_cell_unchecked().head();
      second = args.as_cell_unchecked().tail();
      return true;
    };
    switch (op.raw()) {
      case 2:
        if (!two_formulas(Evaluate, true)) return false;
        break;
      case 3:
        kind = CellTest;
        break;
      case 4:
        kind = Increment;
        break;
      case 5:
        if (!two_formulas(Equals, false)) return false;
        break;
      case 7:
        if (!two_formulas(Compose, true)) return false;
        break;
      case 8:
        if (!two_formulas(Push, true)) return false;
        break;
      case 12:
        if (!two_formulas(Scry, false)) return false;
        break;
      case 6: {
        if (!args.is_cell() || !args.as_cell_unchecked().tail().is_cell()) return false;
        const Cell branches = args.as_cell_unchecked().tail().as_cell_unchecked();
        kind = IfThenElse;
        keeps_tail = true;
        first = args.as_cell_unchecked().head();
        second = branches.head();
        third = branches.tail();
        break;
      }
      case 9: {
        if (!args.is_cell() || !args.as_cell_unchecked().head().is_atom()) return false;
        const Noun core = args.as_cell_unchecked().tail();
        push_entry(Invoke, 1, tail, args.as_cell_unchecked().head(), core);
        formula = core;
        tail = false;
        continue;
      }
      case 10: {
        if (!args.is_cell() || !args.as_cell_unchecked().head().is_cell()) return false;
        const Cell patch = args.as_cell_unchecked().head().as_cell_unchecked();
        if (!patch.head().is_atom()) return false;
        const Noun tree = args.as_cell_unchecked().tail();
        push_entry(Edit, 1, false, patch.head(), tree, patch.tail());
        formula = tree;
        tail = false;
        continue;
      }
      case 11: {
        if (!args.is_cell()) return false;
        const Noun hint = args.as_cell_unchecked().head();
        const Noun body = args.as_cell_unchecked().tail();
        const Noun tag = hint.is_cell() ? hint.as_cell_unchecked().head() : hint;
        if (!tag.is_atom()) return false;
        // %memo and %fast act after their body, so they give up tail position.
        const bool after =
            tag.is_direct() && (tag.raw() == hints::TAG_MEMO || tag.raw() == hints::TAG_FAST);
        if (hint.is_cell()) {
          push_entry(DynamicHint, HINT_CLUE, tail && !after, tag, hint.as_cell_unchecked().tail(), body);
        } else {
          push_entry(StaticHint, HINT_BEFORE, tail && !after, tag, body);
        }
        return true;
      }
      default: return false;
    }
    push_entry(kind, 1, keeps_tail && tail, first, second, third);
    formula = first;
    tail = false;
  }
}

void Evaluation::push_call_frame() {
  const Noun mean = *local(stack_, MEAN_SLOT);
  stack_.frame_push(FRAME_SLOTS);
  *local(stack_, MEAN_SLOT) = mean;
  *local(stack_, TRACE_SLOT) = D(0);
  push_entry(Ret, 0, false, D(0));
}

void Evaluation::pop_frame() {
  if (context_.trace_info) [[unlikely]] trace::write_frame_trace_safe(context_);
  preserve(context_);
  mem::preserve(res_, stack_);
  stack_.frame_pop();
}

Result Evaluation::run(Noun formula) {
  stack_.frame_push(FRAME_SLOTS);
  *local(stack_, MEAN_SLOT) = D(0);
  *local(stack_, TRACE_SLOT) = D(0);
  push_entry(Done, 0, false, D(0));
  if (!push_formula(formula, true)) return std::unexpected(exit_error());

  while (true) {
    Work& work = *top();
    switch (work.kind) {
      case Done:
        pop_frame();
        return res_;
      case Ret:
        pop_frame();
        break;
      case Cons:
        if (work.phase == 1) {
          if (!push_second(work)) return std::unexpected(exit_error());
        } else {
          res_ = Cell::new_(stack_, work.a, res_);
          pop();
        }
        break;
      case Evaluate:
        if (work.phase == 1) {
          if (!push_second(work)) return std::unexpected(exit_error());
        } else if (work.phase == 2) {
          const Noun new_subject = work.a;
          enter_call(work, work.a, 3);
          subject_ = new_subject;
          if (!push_formula(res_, true)) return std::unexpected(exit_error());
        } else {
          subject_ = work.a;
          pop();
        }
        break;
      case CellTest:
        res_ = noun::loobean(res_.is_cell());
        pop();
        break;
      case Increment:
        if (!res_.is_atom()) return std::unexpected(exit_error());
        res_ = inc(stack_, res_.as_atom_unchecked());
        pop();
        break;
      case Equals:
        if (work.phase == 1) {
          if (!push_second(work)) return std::unexpected(exit_error());
        } else {
          res_ = noun::loobean(equal(stack_, &work.a, &res_));
          pop();
        }
        break;
      case IfThenElse: {
        const Work branch = work;
        pop();
        if (res_.raw() > 1) return std::unexpected(exit_error());
        if (!push_formula(res_.raw() == 0 ? branch.b : branch.c, branch.tail)) {
          return std::unexpected(exit_error());
        }
        break;
      }
      case Compose:
      case Push:
        if (work.phase == 1) {
          const Noun next = work.kind == Compose ? res_ : Cell::new_(stack_, res_, subject_);
          const Noun body = work.b;
          const bool tail = work.tail;
          if (tail) {
            pop();
          } else {
            work.a = subject_;
            work.phase = 2;
          }
          subject_ = next;
          if (!push_formula(body, tail)) return std::unexpected(exit_error());
        } else {
          subject_ = work.a;
          pop();
        }
        break;
      case Invoke:
        if (work.phase == 1) {
          if (auto error = call_arm(work)) return std::unexpected(*error);
        } else {
          subject_ = work.b;
          pop();
        }
        break;
      case Edit:
        if (work.phase == 1) {
          work.b = res_;
          work.phase = 2;
          if (!push_formula(work.c, false)) return std::unexpected(exit_error());
        } else {
          const auto edited = edit(stack_, work.a, work.b, res_);
          if (!edited) return std::unexpected(exit_error());
          res_ = *edited;
          pop();
        }
        break;
      case DynamicHint:
      case StaticHint:
        if (auto error = step_hint(work)) return std::unexpected(*error);
        break;
      case Scry:
        if (work.phase == 1) {
          if (!push_second(work)) return std::unexpected(exit_error());
        } else if (auto error = ask_scry_handler(work)) {
          return std::unexpected(*error);
        }
        break;
    }
  }
}

// Invoke phase 1: `res_` holds the core.
std::optional<Error> Evaluation::call_arm(Work& work) {
  Noun core = res_;
  Noun formula;
  if (!slot_atom(core, work.a, formula)) return exit_error();
  if (const auto found = context_.warm.find_jet(stack_, core, formula)) {
    auto product = found->jet(context_, core);
    if (product) {
      if (found->test) {
        auto expected = interpret(context_, core, formula);
        if (!expected) return expected.error();
        if (!equal(stack_, &*product, &*expected)) {
          return Error::non_deterministic(Mote::Jest, D(0));
        }
      }
      res_ = *product;
      pop();
      return std::nullopt;
    }
    if (!product.error().is_punt()) return product.error().error();
  }
  enter_call(work, work.b, 2);
  trace_call(core);
  subject_ = core;
  if (!push_formula(formula, true)) return exit_error();
  return std::nullopt;
}

void Evaluation::record_traced_call(Noun& core) {
  if (const auto path = context_.cold.matches(stack_, core)) trace::record_call(context_, *path);
}

// A dynamic hint evaluates its clue; both kinds then act before the body and
// run it, and act after it unless the entry is in tail position.
std::optional<Error> Evaluation::step_hint(Work& work) {
  const bool dynamic = work.kind == DynamicHint;
  const Noun body = dynamic ? work.c : work.b;
  if (work.phase == HINT_CLUE) {
    if (const auto cached = hints::memo_lookup(context_, subject_, work.a, body)) {
      res_ = *cached;
      pop();
      return std::nullopt;
    }
    work.phase = HINT_BEFORE;
    if (!push_formula(work.b, false)) return exit_error();
    return std::nullopt;
  }
  if (work.phase == HINT_AFTER) {
    const auto clue = dynamic ? std::optional<Noun>(work.b) : std::nullopt;
    hints::after_body(context_, subject_, work.a, clue, body, res_);
    pop();
    return std::nullopt;
  }
  const auto clue = dynamic ? std::optional<Noun>(res_) : std::nullopt;
  if (auto outcome = hints::before_body(context_, subject_, work.a, clue, body)) {
    if (!*outcome) return outcome->error();
    res_ = **outcome;
    pop();
    return std::nullopt;
  }
  const bool tail = work.tail;
  if (tail) {
    pop();
  } else {
    if (dynamic) work.b = res_;
    work.phase = HINT_AFTER;
  }
  if (!push_formula(body, tail)) return exit_error();
  return std::nullopt;
}

// Scry phase 2: the entry holds the reference, `res_` the path.
//
// The scry stack is the context's list of handler gates, innermost first. The
// innermost handler is popped while it runs, so that a scry inside it goes to
// the next handler out (and fails with %exit when there is none); it is pushed
// back only when it answers. On a failure it stays popped: whoever installed
// the handler puts its own scry stack back (mink does).
std::optional<Error> Evaluation::ask_scry_handler(Work& work) {
  const Noun reference = work.a;
  const Noun path = res_;
  const Noun handlers = context_.scry_stack;
  if (!handlers.is_cell()) return exit_error();
  const Noun gate = handlers.as_cell_unchecked().head();
  if (!gate.is_cell() || !gate.as_cell_unchecked().tail().is_cell()) {
    return exit_error();
  }
  const Cell gate_cell = gate.as_cell_unchecked();
  const Noun gate_context = gate_cell.tail().as_cell_unchecked().tail();
  const Noun sample = Cell::new_(stack_, reference, path);
  const Noun core = Cell::new_tuple(stack_, {gate_cell.head(), sample, gate_context});
  const Noun formula = Cell::new_tuple(stack_, {D(9), D(2), D(1), core});

  // A scry inside the handler goes to the next handler out.
  context_.scry_stack = handlers.as_cell_unchecked().tail();
  const auto answer = interpret(context_, D(0), formula);
  if (!answer) {
    const Error& error = answer.error();
    switch (error.kind()) {
      case Error::Kind::ScryBlocked:
        return Error::non_deterministic(Mote::Fail, D(0));
      case Error::Kind::NonDeterministic: return error;
      default: return Error::scry_crashed(error.noun());
    }
  }
  const Noun product = *answer;
  if (!product.is_cell()) {
    if (product.raw() == 0) return Error::scry_blocked(path);
    return Error::scry_crashed(D(0));
  }
  const Noun unit = product.as_cell_unchecked().tail();
  if (!unit.is_cell()) {
    mean_push(stack_, Cell::new_tuple(stack_, {D(hints::TAG_HUNK), reference, path}));
    return Error::scry_crashed(D(0));
  }
  res_ = unit.as_cell_unchecked().tail();
  context_.scry_stack = handlers;
  pop();
  return std::nullopt;
}

// The entries of the trace list `inner` in front of `outer`; `outer` alone
// when `inner` is not a proper list.
Noun join_traces(NockStack& stack, Noun inner, Noun outer) {
  Noun joined = outer;
  Noun* end = &joined;
  for (; inner.is_cell(); inner = inner.as_cell_unchecked().tail()) {
    auto [cell, memory] = Cell::new_uninit(stack);
    memory->head = inner.as_cell_unchecked().head();
    memory->tail = outer;
    *end = cell;
    end = &memory->tail;
  }
  return inner.raw() == 0 ? joined : outer;
}

// Unwinds the frames this evaluation pushed, carrying the failure's noun into
// the caller's frame.
Error unwind(NockStack& stack, uint64_t caller_frame, const Error& error) {
  if (stack.pc()) {
    if (stack.frame_offset() == caller_frame) panic("failure path: caller's frame in cleanup phase");
    stack.frame_pop();
  }
  Noun payload = error.noun();
  if (error.kind() != Error::Kind::ScryBlocked && stack.frame_offset() != caller_frame) {
    payload = join_traces(stack, error.noun(), *local(stack, MEAN_SLOT));
  }
  while (stack.frame_offset() != caller_frame) {
    mem::preserve(payload, stack);
    stack.frame_pop();
  }
  return error.with_noun(payload);
}

// Runs `step`; when the NockStack runs out of space, drops every frame above
// the caller's and fails with NonDeterministic(Meme, 0).
template <class Step>
Result out_of_memory_guard(NockStack& stack, uint64_t caller_frame, Step step) {
  try {
    return step();
  } catch (const mem::OutOfMemory&) {
    while (stack.frame_offset() != caller_frame) stack.frame_pop();
    return std::unexpected(Error::non_deterministic(Mote::Meme, D(0)));
  }
}

}  // namespace

Result interpret(Context& context, Noun subject, Noun formula) {
  // Native re-entries (jets, hints, scry handlers) come through here, so the
  // count bounds the native stack an evaluation can take.
  const Nesting nesting(context);
  if (!nesting.entered()) return std::unexpected(Error::non_deterministic(Mote::Meme, D(0)));
  NockStack& stack = context.stack;
  const Snapshot snapshot(context);
  const uint64_t caller_frame = stack.frame_offset();
  if (!context.cancel.enter()) return std::unexpected(Error::non_deterministic(Mote::Intr, D(0)));

  Evaluation evaluation(context, subject);
  Result outcome =
      out_of_memory_guard(stack, caller_frame, [&] { return evaluation.run(formula); });
  context.cancel.leave();
  if (outcome) return outcome;

  snapshot.restore(context);
  return out_of_memory_guard(stack, caller_frame, [&]() -> Result {
    return std::unexpected(unwind(stack, caller_frame, outcome.error()));
  });
}

Atom inc(NockStack& stack, Atom atom) {
  if (atom.is_direct()) return Atom::new_from_u64(stack, atom.as_noun().raw() + 1);
  const auto words = atom.as_indirect()->as_slice();
  const uint64_t size = words.size();
  // The lowest word that is not all ones takes the carry; a carry out of the
  // top word needs one word more.
  uint64_t carry_word = 0;
  while (carry_word < size && words[carry_word] == ~uint64_t{0}) ++carry_word;
  const uint64_t new_size = carry_word == size ? size + 1 : size;
  auto [product, data] = IndirectAtom::new_zeroed(stack, new_size);
  if (carry_word < size) {
    data[carry_word] = words[carry_word] + 1;
    std::memcpy(data + carry_word + 1, words.data() + carry_word + 1, (size - carry_word - 1) * 8);
  } else {
    data[size] = 1;
  }
  return product;
}

void mean_push(NockStack& stack, Noun entry) {
  Noun* mean = local(stack, MEAN_SLOT);
  *mean = Cell::new_(stack, entry, *mean);
}

Noun mean_stack(NockStack& stack) { return *local(stack, MEAN_SLOT); }

bool mean_pop(NockStack& stack) {
  Noun* mean = local(stack, MEAN_SLOT);
  if (!mean->is_cell()) return false;
  *mean = mean->as_cell_unchecked().tail();
  return true;
}

}  // namespace vm::interpreter

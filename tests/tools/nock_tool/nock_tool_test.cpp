// Runs the built nock-tool binary.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vm/mug.h"
#include "vm/serialization.h"

namespace {

// Exit status, standard output and standard error of one run of the tool. The status is -1 when
// the tool did not exit normally.
struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

// Wraps text in single quotes for the shell and writes each inner quote as '\'' (close, escaped
// quote, reopen). For example, it's becomes 'it'\''s', so any argument reaches the tool unchanged.
std::string shell_quoted(std::string_view text) {
  std::string out(1, '\'');
  for (const char c : text) {
    if (c == '\'') {
      out.append("'\\''");
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NockToolTest : public ::testing::Test {
 protected:
  NockToolTest() {
    tool_ = std::filesystem::path(NOCK_BINARY_DIR) / "tools/nock-tool/nock-tool";
    // The name joins the process id and the test name, so neither parallel test processes nor
    // separate tests share input and output files.
    dir_ = std::filesystem::temp_directory_path() /
           ("nock_tool_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // Removal in the destructor also runs when an ASSERT ends a test part-way.
  ~NockToolTest() override { std::filesystem::remove_all(dir_); }

  // Standard input, output and error all go through files in dir_, which are read back once
  // std::system returns.
  ToolRun run(const std::vector<std::string_view>& args, std::string_view input = "") {
    {
      // The temporary stream is destroyed at the end of its statement, which flushes the input to
      // disk before the tool starts.
      std::ofstream(dir_ / "in", std::ios::binary) << input;
    }
    std::string command = shell_quoted(tool_.string());
    for (const auto arg : args) command.append(" ").append(shell_quoted(arg));
    command.append(" < ").append(shell_quoted((dir_ / "in").string()));
    command.append(" > ").append(shell_quoted((dir_ / "out").string()));
    command.append(" 2> ").append(shell_quoted((dir_ / "err").string()));
    // std::system returns a wait status. WIFEXITED is false when the tool ended by a signal, and
    // that is reported as -1.
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "out"), slurp(dir_ / "err")};
  }

  std::filesystem::path tool_;
  std::filesystem::path dir_;
};

TEST_F(NockToolTest, EvalPrintsProductsInCanonicalText) {
  const struct {
    // The first formula is a decrement loop that counts up from 0 until one more equals 100,
    // printing 99. Atoms may be written with dotted groups of three digits, 0x hex in groups of
    // four, or %text read little-endian: %abc is 0x636261 = 6513249, and ~ is 0. Right-nested
    // cells print without inner brackets, and 2^64 - 1 + 1 prints past one word.
    std::string_view subject, formula, out;
  } cases[] = {
      {"100", "[8 [1 0] 8 [1 6 [5 [0 7] 4 0 6] [0 6] 9 2 [0 2] [4 0 6] 0 7] 9 2 0 1]", "99\n"},
      {"[1 [2 3]]", "[0 1]", "[1 2 3]\n"},
      {"[[1 2] 3]", "[0 1]", "[[1 2] 3]\n"},
      {"0", "[1 1.000 0x1.0000 %abc ~]", "[1000 65536 6513249 0]\n"},
      {"18446744073709551615", "[4 0 1]", "18446744073709551616\n"},
      {"0", "[1 123.456.789.012.345.678.901.234.567.890]", "123456789012345678901234567890\n"},
      {"0", "[1 0xdead.beef.0000.0000.0001]", "1051570404137199630024705\n"},
      {"  [1\n2]\t", "[0 3]", "2\n"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run({"eval", c.subject, c.formula});
    EXPECT_EQ(result.status, 0) << c.formula << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.formula;
  }
}

TEST_F(NockToolTest, EvalFailurePrintsTheErrorWithStatusOne) {
  // Axis 0 has no value, so evaluation fails. The error goes to standard error with status 1 and
  // nothing on standard output.
  const ToolRun result = run({"eval", "[1 2]", "[0 0]"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Deterministic(Exit, 0)\n");
}

TEST_F(NockToolTest, MalformedTextExitsWithStatusTwo) {
  // Each text breaks one rule of the grammar. 1.00 and 1000.000 break the three-digit grouping,
  // 1..000 has an empty group, and 0x1.000 breaks the four-digit hex grouping. Others are bracket
  // errors, an empty or uppercase %text, bare letters, a minus sign, or text after a full noun.
  for (const std::string_view text :
       {"", "[1]", "[]", "]", "[1 2", "1 2", "1.00", "1000.000", "1..000", "%", "%A", "0x", "0x1.000",
        "abc", "-1", "[1 2]]", "[1 2]x"}) {
    const ToolRun result = run({"eval", "0", text});
    EXPECT_EQ(result.status, 2) << "'" << text << "'";
    EXPECT_TRUE(result.err.starts_with("malformed noun: ")) << result.err;
  }
}

TEST_F(NockToolTest, UsageErrorsExitWithStatusTwo) {
  // The cases are no command, an unknown one, a missing argument, and both subject and formula
  // taken from standard input. Usage errors share status 2 with malformed text.
  for (const auto& args : {std::initializer_list<std::string_view>{},
                           {"frob"},
                           {"mug"},
                           {"eval", "0"},
                           {"eval", "-", "-"}}) {
    EXPECT_EQ(run(args).status, 2);
  }
}

TEST_F(NockToolTest, MugPrintsHex) {
  // The mug of the atom 0, as published for this hash.
  const ToolRun result = run({"mug", "0"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "0x79ff04e8\n");
}

TEST_F(NockToolTest, DeepNounsPassThroughStandardInput) {
  constexpr size_t depth = 1'000'000;
  // The left-nested noun [[[...[1 2] 2]...] 2] prints back exactly, since a cell in head position
  // keeps its brackets. At three to four megabytes, it has to come through standard input.
  std::string left_nested(depth, '[');
  left_nested += "1";
  for (size_t i = 0; i < depth; ++i) left_nested += " 2]";
  const ToolRun left = run({"eval", "-", "[0 1]"}, left_nested);
  EXPECT_EQ(left.status, 0) << left.err;
  EXPECT_EQ(left.out, left_nested + "\n");

  std::string right_nested = "[";
  for (size_t i = 0; i < depth; ++i) right_nested += "1 [";
  right_nested += "1 2" + std::string(depth + 1, ']');
  std::string flat = "[";
  for (size_t i = 0; i <= depth; ++i) flat += "1 ";
  // The formula [1 noun] returns the right-nested noun as a constant. It holds depth + 1 ones
  // before the 2, and it prints flattened as [1 1 ... 1 2].
  const ToolRun right = run({"eval", "0", "-"}, "[1 " + right_nested + "]");
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(right.out, flat + "2]\n");
}

// cue takes the jam's bytes as jam prints them, first byte first, or the jam
// as an atom written 0x... as in a noun, most significant digit first.
TEST_F(NockToolTest, JamPrintsKnownEncodingsInHex) {
  const struct {
    std::string_view noun, hex, atom;
  } cases[] = {{"0", "02", "0x2"}, {"1", "0c", "0x0c"}, {"[0 0]", "29", " 0x29\n"}, {"[1 2 3]", "714834", "0x34.4871"}};
  for (const auto& c : cases) {
    const ToolRun result = run({"jam", c.noun});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(c.hex) + "\n") << c.noun;
    for (const std::string_view jammed : {c.hex, c.atom}) {
      const ToolRun back = run({"cue", jammed});
      EXPECT_EQ(back.status, 0) << jammed << ": " << back.err;
      EXPECT_EQ(back.out, std::string(c.noun) + "\n") << jammed;
    }
  }
}

TEST_F(NockToolTest, CueRejectsMalformedInput) {
  const struct {
    std::string_view hex;
    int status;
    std::string_view message;
  } cases[] = {
      {"0000", 1, "malformed jam: "},
      {"0", 2, "malformed hex"},
      {"zz", 2, "malformed hex"},
      {"0x0", 1, "malformed jam: "},
      {"0xzz", 2, "malformed atom"},
      {"0x1 2", 2, "more than one noun"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run({"cue", c.hex});
    EXPECT_EQ(result.status, c.status) << c.hex;
    EXPECT_TRUE(result.err.starts_with(c.message)) << c.hex << ": " << result.err;
  }
}

TEST_F(NockToolTest, AFileThatCannotBeReadExitsWithStatusTwo) {
  // A missing file and a directory both fail to read, and the message names the path.
  for (const auto& path : {dir_ / "missing.jam", dir_}) {
    const ToolRun result = run({"cue", "--raw", path.string()});
    EXPECT_EQ(result.status, 2) << path;
    EXPECT_TRUE(result.err.starts_with("cannot read " + path.string() + ": ")) << result.err;
  }
}

TEST_F(NockToolTest, LargeNounsRoundTripThroughStandardInputAndRawFiles) {
  // Beyond the 128 KiB limit of one command-line argument: a list of 50,000
  // distinct atoms.
  std::string list = "[";
  for (size_t i = 0; i < 50'000; ++i) list += std::to_string(i) + " ";
  list += "0]";
  ASSERT_GT(list.size(), size_t{128} << 10);
  const ToolRun raw = run({"jam", "--raw", "-"}, list);
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_GT(raw.out.size(), 100'000u);
  // The raw jam is written out as a file for cue --raw to read by path.
  std::ofstream(dir_ / "jam.bin", std::ios::binary) << raw.out;
  const ToolRun from_file = run({"cue", "--raw", (dir_ / "jam.bin").string()});
  EXPECT_EQ(from_file.status, 0) << from_file.err;
  // EXPECT_TRUE on == keeps a failure from printing both large strings.
  EXPECT_TRUE(from_file.out == list + "\n");

  const ToolRun hex = run({"jam", "-"}, list);
  ASSERT_EQ(hex.status, 0) << hex.err;
  // Hex output spends two digits per raw byte and adds a newline, hence 2 * raw size + 1.
  EXPECT_EQ(hex.out.size(), 2 * raw.out.size() + 1);
  const ToolRun from_stdin = run({"cue", "-"}, hex.out);
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_TRUE(from_stdin.out == list + "\n");
  // The raw jam bytes also decode when they come through standard input.
  const ToolRun raw_stdin = run({"cue", "--raw", "-"}, raw.out);
  EXPECT_TRUE(raw_stdin.out == list + "\n");
}

TEST_F(NockToolTest, JetCallsTheFirstRowEndingWithTheNames) {
  const struct {
    // The subject is the gate's whole core [battery sample context], with 0 as battery and context
    // here. Naming more of the path, as in tri shax, picks the same row as the last name alone.
    std::string_view names, subject, out;
  } cases[] = {
      // SHA-256 of "abc", read little-endian.
      {"shax", "[0 %abc 0]",
       "78287233127892744762064256752147977895291281102938609026632374073081434896570\n"},
      {"tri shax", "[0 %abc 0]",
       "78287233127892744762064256752147977895291281102938609026632374073081434896570\n"},
      // SHA-1 of "abc", read big-endian.
      {"sha sha1", "[0 [3 0x61.6263] 0]", "968236873715988614170569073515315707566766479517\n"},
      {"siva de", "[0 [0 0 0] 0 [0 ~] 0]", "punt\n"},
      {"add", "[0 [1 2] 0]", "3\n"},
      {"dec", "[0 5 0]", "4\n"},
      {"scow", "[0 [%ux 10] 0]", "punt\n"},
      // The prover's rows: the Montgomery form of 1, and the noun hash of 0.
      {"montify", "[0 1 0]", "4294967295\n"},
      {"tip5-lib hash-noun-varlen", "[0 0 0]",
       "[1730770831742798981 2676322185709933211 8329210750824781744 "
       "16756092452590401876 3547445316740171466]\n"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run({"jet", c.names, c.subject});
    EXPECT_EQ(result.status, 0) << c.names << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.names;
  }
}

TEST_F(NockToolTest, JetFailuresAndUnknownNames) {
  // Failures print only the error kind, with status 1 and empty output, as eval does. With
  // 0x8000.0000.0000.0000, that is 2^63, in place of 3, the failure becomes NonDeterministic.
  const ToolRun failed = run({"jet", "shay", "[0 [3 [1 2]] 0]"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "Deterministic(Exit, 0)\n");
  EXPECT_EQ(run({"jet", "shay", "[0 [0x8000.0000.0000.0000 1] 0]"}).err,
            "NonDeterministic(Fail, 0)\n");
  // A subject without a sample at axis 6 is not a gate's core.
  for (const std::string_view subject : {"5", "[0 5]"}) {
    // 5 is an atom, and [0 5] has an atom at axis 3, so neither has an axis 6. After the error
    // line, the tool adds a hint showing the expected shape.
    const ToolRun bare = run({"jet", "dec", subject});
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.err,
              "Deterministic(Exit, 0)\nnock-tool: a jet's subject is its gate's whole core, [BATTERY SAMPLE CONTEXT], "
              "with the sample at axis 6, as in: jet dec '[0 5 0]'\n");
  }
  // The cases are an unknown name, a name path that matches no row, an empty name and a missing
  // subject; all are usage errors with status 2.
  for (const auto& args : {std::initializer_list<std::string_view>{"jet", "frob", "0"},
                           {"jet", "shax en", "0"},
                           {"jet", "", "0"},
                           {"jet", "shax"}}) {
    EXPECT_EQ(run(args).status, 2);
  }
}

}  // namespace

namespace {

// [7 [[0 1] [0 1]] ... [0 1]]: the subject doubled `times` times, a noun of
// 2^times leaves in a formula of a few hundred bytes.
std::string doubling_formula(int times) {
  std::string formula = "[0 1]";
  // With times = 2, the formula is [7 [[0 1] [0 1]] [7 [[0 1] [0 1]] [0 1]]], and the subject 0
  // gives [[0 0] [0 0]], four leaves.
  for (int i = 0; i < times; ++i) formula = "[7 [[0 1] [0 1]] " + formula + "]";
  return formula;
}

// Registers the cores k138, one and dec by their %fast hints, then calls the
// gate, whose own arm gives its sample 5 back unchanged; the standard jet for
// k138/one/dec gives 4.
constexpr std::string_view CALL_REGISTERED_DEC =
    "[7 [11 [%fast 1 [107 138] [1 0] 0] 1 [[1 42] 0]]"
    " [7 [11 [%fast 1 %one [0 7] 0] 1 [[1 1] 0 [[1 42] 0]]]"
    " [7 [11 [%fast 1 %dec [0 7] 0] 1 [[0 6] 5 [1 1] 0 [1 42] 0]]"
    " [9 2 0 1]]]]";

}  // namespace

TEST_F(NockToolTest, EvalRunsRegisteredCoresThroughKernelJetsUnlessTold) {
  const ToolRun jetted = run({"eval", "0", CALL_REGISTERED_DEC});
  EXPECT_EQ(jetted.status, 0) << jetted.err;
  // The two outputs differ only because the arm returns its sample unchanged, which shows whether
  // the jet or the formula ran.
  EXPECT_EQ(jetted.out, "4\n");
  const ToolRun pure = run({"eval", "--no-jets", "0", CALL_REGISTERED_DEC});
  EXPECT_EQ(pure.status, 0) << pure.err;
  EXPECT_EQ(pure.out, "5\n");
}

TEST_F(NockToolTest, EvalPrintsSloggedTanksFlatOnStandardError) {
  const struct {
    std::string_view tank, err;
  } cases[] = {
      {"[%leaf [104 105 0]]", "hi\n"},
      {"[%rose [[32 0] [91 0] [93 0]] [%leaf 97 0] [%leaf 98 0] 0]", "[a b]\n"},
      {"[%palm [[32 0] [60 0] [124 0] [62 0]] [%leaf 120 0] [%leaf 121 0] 0]", "<|x y>\n"},
      {"%abc", "abc\n"},
      {"[%foo 0]", "nock-tool: slog: bad tank\n"},
      {"[%leaf 256 0]", "nock-tool: slog: bad tape\n"},
  };
  for (const auto& c : cases) {
    // The hint's formula [1 0 tank] yields [0 tank], a priority of 0 and the tank, and the hinted
    // product 7 still prints. rose joins its parts with its separator inside its open and close
    // texts. A bad tank or a tape byte of 256 logs an error line, but the evaluation still
    // succeeds.
    const std::string formula = "[11 [%slog 1 0 " + std::string(c.tank) + "] 1 7]";
    const ToolRun result = run({"eval", "0", formula});
    EXPECT_EQ(result.status, 0) << c.tank;
    EXPECT_EQ(result.out, "7\n") << c.tank;
    EXPECT_EQ(result.err, c.err) << c.tank;
  }
  // The three characters of abc exceed a limit of 1 byte, so the slog text is refused while the
  // product still prints.
  const ToolRun limited = run({"--max-output=1", "eval", "0", "[11 [%slog 1 0 %abc] 1 7]"});
  EXPECT_EQ(limited.out, "7\n");
  EXPECT_EQ(limited.err, "nock-tool: slog: text longer than 1 bytes\n");
}

TEST_F(NockToolTest, OutputPastTheLimitIsRefused) {
  // The atom 1 followed by 400 zeros prints as 401 digits plus a newline. A limit of 100 refuses
  // it, and a limit of 403 lets it through.
  const std::string big_atom = "[1 1" + std::string(400, '0') + "]";
  const std::string doubling = doubling_formula(40);
  // Opcode 0 asks for axis 2 of the atom subject 0 and fails. The %mean hint attaches the big atom
  // to that failure.
  const std::string failing = "[11 [%mean " + big_atom + "] 0 2]";
  const std::vector<std::string_view> cases[] = {
      // 2^40 leaves: its text would be terabytes.
      {"eval", "0", doubling},
      {"--max-output=100", "eval", "0", big_atom},
      // A failure's noun is printed under the same limit.
      {"--max-output=100", "eval", "0", failing},
  };
  // The doubling case sets no --max-output, so its refusal comes from the tool's default limit.
  for (const auto& args : cases) {
    const ToolRun result = run(args);
    EXPECT_EQ(result.status, 1) << args.back();
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("nock-tool: output refused: longer than")) << result.err;
  }
  EXPECT_EQ(run({"--max-output=403", "eval", "0", big_atom}).status, 0);
  // A limit that is not a number is a usage error.
  EXPECT_EQ(run({"--max-output=lots", "eval", "0", "0"}).status, 2);
}

TEST_F(NockToolTest, CueStatSummarisesSharedNounsWithoutExpandingThem) {
  // A cell doubled 200 times: 2^200 leaves, 201 distinct cells, jam of a few
  // hundred bytes of backreferences.
  vm::mem::NockStack stack(1 << 20, 0);
  vm::noun::Noun noun = vm::noun::Cell::new_(stack, vm::noun::D(1), vm::noun::D(2));
  // Each pass adds one cell whose two halves are the same noun, so there are 1 + 200 = 201
  // distinct cells and two distinct atoms, 1 and 2.
  for (int i = 0; i < 200; ++i) noun = vm::noun::Cell::new_(stack, noun, noun);
  const vm::noun::Atom jammed = vm::serialization::jam(stack, noun);
  const auto words = jammed.as_bitslice().words();
  // met3_usize gives the atom's length in bytes, so only that many bytes of its words are written
  // to the file.
  const uint64_t bytes = vm::mug::met3_usize(jammed);
  std::ofstream(dir_ / "jam.bin", std::ios::binary).write(reinterpret_cast<const char*>(words.data()),
                                                          static_cast<std::streamsize>(bytes));
  char mug[16];
  // The mug is computed in-process on the same noun, to compare with the tool's 0x hex form.
  std::snprintf(mug, sizeof mug, "0x%x", vm::mug::mug_u32(stack, noun));

  const ToolRun stat = run({"cue", "--stat", "--raw", (dir_ / "jam.bin").string()});
  EXPECT_EQ(stat.status, 0) << stat.err;
  EXPECT_EQ(stat.out, "mug " + std::string(mug) + "\njam " + std::to_string(bytes) +
                          " bytes\ncells 201 distinct\natoms 2 distinct\n");
  const ToolRun print = run({"cue", "--raw", (dir_ / "jam.bin").string()});
  // Printing the whole noun would mean 2^200 leaves, so plain cue refuses its output.
  EXPECT_EQ(print.status, 1);
  EXPECT_TRUE(print.err.starts_with("nock-tool: output refused")) << print.err;
  // [[1 2] [1 2]] written in hex.
  EXPECT_TRUE(run({"cue", "--stat", "c5c849"}).out.ends_with("\njam 3 bytes\ncells 2 distinct\natoms 2 distinct\n"));
}

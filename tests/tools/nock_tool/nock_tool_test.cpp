// Runs the built nock-tool binary.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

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

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class NockToolTest : public ::testing::Test {
 protected:
  NockToolTest() {
    tool_ = std::filesystem::path(NOCK_BINARY_DIR) / "tools/nock-tool/nock-tool";
    dir_ = std::filesystem::temp_directory_path() /
           ("nock_tool_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  ~NockToolTest() override { std::filesystem::remove_all(dir_); }

  ToolRun run(std::initializer_list<std::string_view> args, std::string_view input = "") {
    {
      std::ofstream(dir_ / "in", std::ios::binary) << input;
    }
    std::string command = shell_quoted(tool_.string());
    for (const auto arg : args) command.append(" ").append(shell_quoted(arg));
    command.append(" < ").append(shell_quoted((dir_ / "in").string()));
    command.append(" > ").append(shell_quoted((dir_ / "out").string()));
    command.append(" 2> ").append(shell_quoted((dir_ / "err").string()));
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir_ / "out"), slurp(dir_ / "err")};
  }

  std::filesystem::path tool_;
  std::filesystem::path dir_;
};

TEST_F(NockToolTest, EvalPrintsProductsInCanonicalText) {
  const struct {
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
  const ToolRun result = run({"eval", "[1 2]", "[0 0]"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "Deterministic(Exit, 0)\n");
}

TEST_F(NockToolTest, MalformedTextExitsWithStatusTwo) {
  for (const std::string_view text :
       {"", "[1]", "[]", "]", "[1 2", "1 2", "1.00", "1000.000", "1..000", "%", "%A", "0x", "0x1.000",
        "abc", "-1", "[1 2]]", "[1 2]x"}) {
    const ToolRun result = run({"eval", "0", text});
    EXPECT_EQ(result.status, 2) << "'" << text << "'";
    EXPECT_TRUE(result.err.starts_with("malformed noun: ")) << result.err;
  }
}

TEST_F(NockToolTest, UsageErrorsExitWithStatusTwo) {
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
  const ToolRun right = run({"eval", "0", "-"}, "[1 " + right_nested + "]");
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(right.out, flat + "2]\n");
}

TEST_F(NockToolTest, JamPrintsKnownEncodingsInHex) {
  const struct {
    std::string_view noun, hex;
  } cases[] = {{"0", "02"}, {"1", "0c"}, {"[0 0]", "29"}, {"[1 2 3]", "714834"}};
  for (const auto& c : cases) {
    const ToolRun result = run({"jam", c.noun});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, std::string(c.hex) + "\n") << c.noun;
    const ToolRun back = run({"cue", c.hex});
    EXPECT_EQ(back.out, std::string(c.noun) + "\n") << c.hex;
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
      {"0x02", 2, "malformed hex"},
  };
  for (const auto& c : cases) {
    const ToolRun result = run({"cue", c.hex});
    EXPECT_EQ(result.status, c.status) << c.hex;
    EXPECT_TRUE(result.err.starts_with(c.message)) << c.hex << ": " << result.err;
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
  std::ofstream(dir_ / "jam.bin", std::ios::binary) << raw.out;
  const ToolRun from_file = run({"cue", "--raw", (dir_ / "jam.bin").string()});
  EXPECT_EQ(from_file.status, 0) << from_file.err;
  EXPECT_TRUE(from_file.out == list + "\n");

  const ToolRun hex = run({"jam", "-"}, list);
  ASSERT_EQ(hex.status, 0) << hex.err;
  EXPECT_EQ(hex.out.size(), 2 * raw.out.size() + 1);
  const ToolRun from_stdin = run({"cue", "-"}, hex.out);
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_TRUE(from_stdin.out == list + "\n");
  const ToolRun raw_stdin = run({"cue", "--raw", "-"}, raw.out);
  EXPECT_TRUE(raw_stdin.out == list + "\n");
}

TEST_F(NockToolTest, JetCallsTheFirstRowEndingWithTheNames) {
  const struct {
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
  const ToolRun failed = run({"jet", "shay", "[0 [3 [1 2]] 0]"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "Deterministic(Exit, 0)\n");
  EXPECT_EQ(run({"jet", "shay", "[0 [0x8000.0000.0000.0000 1] 0]"}).err,
            "NonDeterministic(Fail, 0)\n");
  for (const auto& args : {std::initializer_list<std::string_view>{"jet", "frob", "0"},
                           {"jet", "shax en", "0"},
                           {"jet", "", "0"},
                           {"jet", "shax"}}) {
    EXPECT_EQ(run(args).status, 2);
  }
}

}  // namespace

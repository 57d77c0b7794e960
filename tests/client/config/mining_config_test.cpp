#include "config/mining_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/temp_dir.h"
#include "logging/logging.h"
#include "utils/yaml_file.h"

namespace client::config {
namespace {

class ConfigFileTest : public TempDirTest {
 protected:

  std::string Write(const std::string& text) {
    const auto path = (dir_ / "config.yaml").string();
    std::ofstream(path) << text;
    return path;
  }

};

// Keys of a saved file, in the order written, sections nested.
constexpr const char* kSavedEmpty =
    "token: \"\"\n"
    "path: []\n"
    "minerName: \"\"\n"
    "apiKey: \"\"\n"
    "extraParams: {}\n"
    "log:\n  lv: \"\"\n  path: \"\"\n  name: \"\"\n"
    "url:\n  info: \"\"\n  submit: \"\"\n  line: \"\"\n  ws: \"\"\n  proxy: \"\"\n"
    "proxy:\n  url: \"\"\n  username: \"\"\n  password: \"\"\n"
    "http:\n  enable: false\n  host: \"\"\n  port: 0\n"
    "scanPath: false\n"
    "scanMinute: 0\n"
    "debug: \"\"\n"
    "language: \"\"\n"
    "line: \"\"\n"
    "multithreadingLoad: false\n";

TEST_F(ConfigFileTest, FileWithOnlyTheApiKeyLeavesEveryOtherKeyAtZero) {
  MiningConfig config;
  ASSERT_TRUE(utils::LoadConfigFromFile(Write("apiKey: 0b6c3f1e-2d4a-4c59-9a7e-3f1b2c4d5e6f\nunknown: 1\n"), config));
  EXPECT_EQ(config.ApiKey, "0b6c3f1e-2d4a-4c59-9a7e-3f1b2c4d5e6f");
  config.ApiKey.clear();
  EXPECT_EQ(config.ToYaml().value(), kSavedEmpty);
  EXPECT_TRUE(config.ExtraParams.IsAbsent());
}

TEST_F(ConfigFileTest, KeysWithoutValuesKeepTheirZeroValue) {
  MiningConfig config;
  ASSERT_TRUE(utils::LoadConfigFromFile(Write("apiKey: k\nminerName: ~\npath:\nlog:\nhttp: {port: null, host: 7}\n"
                                              "extraParams: {threads: ~, affinityStart: \"-1\"}\n"),
                                        config));
  EXPECT_EQ(config.ApiKey, "k");
  EXPECT_EQ(config.MinerName, "");
  EXPECT_TRUE(config.Path.empty());
  EXPECT_EQ(config.Log.lv, "");
  EXPECT_EQ(config.Http.port, 0);
  EXPECT_EQ(config.Http.host, "7");
  EXPECT_EQ(config.GetExtraParamsInt("affinityStart"), -1);
  MiningConfig empty;
  EXPECT_TRUE(utils::LoadConfigFromFile(Write("# nothing set\n"), empty));
}

TEST_F(ConfigFileTest, ValuesOfTheWrongTypeRefuseTheWholeFile) {
  const std::pair<const char*, const char*> cases[] = {
      {"just a text\n", "the file holds no mapping of settings"},
      {"- apiKey: k\n", "the file holds no mapping of settings"},
      {"http:\n  enable: \"true\"\n", "http.enable: not a boolean (line 2)"},
      {"http:\n  port: \"8080\"\n", "http.port: not an integer (line 2)"},
      {"http: {port: 2.5}\n", "http.port: not an integer (line 1)"},
      {"http: {port: 99999999999999999999}\n", "http.port: not an integer (line 1)"},
      {"apiKey: k\nscanMinute: many\n", "scanMinute: not an integer (line 2)"},
      {"scanPath: [1]\n", "scanPath: not a boolean (line 1)"},
      {"path: text\n", "path: not a list of texts (line 1)"},
      {"path: [a, [b]]\n", "path: not a list of texts (line 1)"},
      {"log: 3\n", "log: not a mapping (line 1)"},
      {"minerName: {a: 1}\n", "minerName: not a text (line 1)"},
      {"extraParams: [1]\n", "extraParams: not a mapping (line 1)"},
      {"extraParams: {threads: abc}\n", "extraParams.threads: not an integer"},
      {"extraParams: {affinityStep: 1.5}\n", "extraParams.affinityStep: not an integer"},
      {"extraParams: {affinityStart: [0]}\n", "extraParams.affinityStart: not an integer"},
      {"extraParams: {threads: \"\"}\n", "extraParams.threads: not an integer"},
      {"extraParams: {threads: -2}\n", "extraParams.threads: value out of range"},
      {"extraParams: {threads: \"-1\"}\n", "extraParams.threads: value out of range"},
  };
  for (const auto& [text, reason] : cases) {
    MiningConfig config;
    const std::string path = Write(text);
    const auto loaded = utils::LoadConfigFromFile(path, config);
    ASSERT_FALSE(loaded.has_value()) << text;
    EXPECT_EQ(loaded.error(), "Parser " + path + " error. " + reason) << text;
    EXPECT_EQ(config.ApiKey, "") << text;
  }
}

TEST_F(ConfigFileTest, SaveWritesEveryKeyOwnerOnlyAndReadsBackTheSame) {
  const std::string path = Write("old contents\n");
  ::chmod(path.c_str(), 0644);
  MiningConfig config;
  config.SetFileName(path);
  config.Token = "session";
  config.Path = {"/plots/a", "true"};
  config.MinerName = "rig-7";
  config.ApiKey = "key";
  config.SetExtraParams("threads", 8);
  config.ExtraParams.Set("flag", true);
  config.Log = {"info", "./log", "miner.log"};
  config.Url.proxy = "http://10.0.0.2:8080";
  config.Proxy = {"http://proxy:3128", "alice", "s3cret:@"};
  config.Http = {true, "127.0.0.1", 4048};
  config.ScanMinute = 15;
  config.Language = "cn";
  config.Line = "123";
  config.Save();

  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1) << "no temporary file left";
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.find("fileName"), std::string::npos);
  EXPECT_NE(text.find("line: \"123\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  - \"true\"\n"), std::string::npos) << text;

  MiningConfig loaded;
  ASSERT_TRUE(utils::LoadConfigFromFile(path, loaded));
  EXPECT_EQ(loaded.ToYaml().value(), config.ToYaml().value());
  EXPECT_EQ(loaded.GetExtraParamsInt("threads"), 8);
  EXPECT_TRUE(loaded.GetExtraParamsBool("flag"));
  EXPECT_EQ(loaded.Proxy.password, "s3cret:@");
  EXPECT_EQ(loaded.Line, "123");
}

TEST_F(ConfigFileTest, SaveThroughASymbolicLinkWritesItsTargetAndKeepsTheLink) {
  // A link to an existing file by its full path, and a dangling relative link
  // that names the file to create.
  const std::pair<std::filesystem::path, std::filesystem::path> cases[] = {
      {Write("apiKey: old\n"), dir_ / "link.yaml"},
      {"new.yaml", dir_ / "dangling.yaml"},
  };
  for (const auto& [target, link] : cases) {
    std::filesystem::create_symlink(target, link);
    MiningConfig config;
    config.SetFileName(link.string());
    config.ApiKey = "new";
    config.Save();
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_NE(ReadFile(dir_ / target.filename()).find("apiKey: new\n"), std::string::npos) << target;
  }
}

TEST_F(ConfigFileTest, SaveThroughALinkLoopIsRefusedAndLeavesTheLinks) {
  const auto first = dir_ / "a.yaml";
  const auto second = dir_ / "b.yaml";
  std::filesystem::create_symlink(second, first);
  std::filesystem::create_symlink(first, second);
  MiningConfig config;
  config.SetFileName(first.string());
  logging::Init("", "miner.log", "info", 0, false);
  testing::internal::CaptureStdout();
  config.Save();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("msg=\"write config\" error=\"Too many levels of symbolic links\""), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::is_symlink(first));
  EXPECT_TRUE(std::filesystem::is_symlink(second));
}

TEST_F(ConfigFileTest, SaveKeepsEveryTextOrRefusesTheWholeFile) {
  const std::string path = Write("apiKey: old\n");
  MiningConfig config;
  config.SetFileName(path);
  config.MinerName = "rig\r";
  config.ApiKey = "key\x01";
  config.SetExtraParams("note", "\xc2\x85line");
  config.Save();
  MiningConfig loaded;
  ASSERT_TRUE(utils::LoadConfigFromFile(path, loaded));
  EXPECT_EQ(loaded.MinerName, "rig\r");
  EXPECT_EQ(loaded.ApiKey, "key\x01");
  EXPECT_EQ(loaded.GetExtraParamsString("note"), "\xc2\x85line");

  config.Token = "bad\xff";
  logging::Init("", "miner.log", "info", 0, false);
  testing::internal::CaptureStdout();
  config.Save();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("msg=\"marshal config\" error=\"token: text is not valid UTF-8 at byte 3\""), std::string::npos)
      << out;
  MiningConfig unchanged;
  ASSERT_TRUE(utils::LoadConfigFromFile(path, unchanged));
  EXPECT_EQ(unchanged.Token, "");
}

TEST_F(ConfigFileTest, HostileAliasesRefuseTheWholeFile) {
  for (const char* text : {"apiKey: k\nextraParams: &a {x: *a}\n", "apiKey: k\nextraParams: {x: &a [*a]}\n"}) {
    MiningConfig config;
    const auto loaded = utils::LoadConfigFromFile(Write(text), config);
    ASSERT_FALSE(loaded.has_value()) << text;
    EXPECT_NE(loaded.error().find("error. extraParams: alias cycle through the node at line 2"), std::string::npos)
        << loaded.error();
    EXPECT_EQ(config.ApiKey, "");
    EXPECT_TRUE(config.ExtraParams.IsAbsent());
  }
}

TEST_F(ConfigFileTest, FailedSaveKeepsTheOldFileAndLogs) {
  MiningConfig config;
  config.SetFileName((dir_ / "missing" / "config.yaml").string());
  testing::internal::CaptureStdout();
  config.Save();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("msg=\"write config\" error=\"No such file or directory\""), std::string::npos) << out;
}

TEST(MiningConfig, ExtraParamsGettersConvertLeniently) {
  MiningConfig config;
  config.FromYaml(YAML::Load(R"(extraParams:
  zero: "0"
  yes: true
  text-true: "true"
  capital: "True"
  one-text: "1"
  one: 1
  yes-text: "yes"
  scalar: 7
  list: [1, "a"]
  nothing: ~
  float: 2.9999999999
)"));
  EXPECT_EQ(config.GetExtraParamsInt("zero", 5), 0);
  EXPECT_EQ(config.GetExtraParamsInt64("zero", 5), 5);
  EXPECT_EQ(config.GetExtraParamsInt("absent", 5), 5);
  EXPECT_EQ(config.GetExtraParamsInt32("absent"), 0);
  EXPECT_EQ(config.GetExtraParamsInt32("float"), 3);
  EXPECT_EQ(config.GetExtraParamsInt64("absent"), 0);

  const std::pair<const char*, bool> bools[] = {{"yes", true},       {"text-true", true}, {"capital", false},
                                                {"one-text", false}, {"one", false},      {"yes-text", false},
                                                {"absent", false}};
  for (const auto& [key, expected] : bools) EXPECT_EQ(config.GetExtraParamsBool(key), expected) << key;

  EXPECT_EQ(config.GetExtraParamsArray("scalar"), std::vector<std::string>{"7"});
  EXPECT_EQ(config.GetExtraParamsArray("list"), (std::vector<std::string>{"1", "a"}));
  EXPECT_EQ(config.GetExtraParamsArray("nothing"), std::vector<std::string>{"<nil>"});
  EXPECT_TRUE(config.GetExtraParamsArray("absent").empty());
  EXPECT_EQ(config.GetExtraParamsString("scalar"), "7");
  EXPECT_EQ(config.GetExtraParamsString("absent"), "");

  MiningConfig fresh;
  fresh.SetExtraParams("affinityStart", -1);
  EXPECT_EQ(fresh.ExtraParams.GetString("affinityStart"), "-1");
  EXPECT_EQ(fresh.GetExtraParamsInt("affinityStart"), -1);
}

TEST(MiningConfig, IsGantryWantsAPlainHttpRelay) {
  const std::pair<const char*, bool> cases[] = {
      {"http://10.0.0.2:8080", true}, {"https://10.0.0.2:8080", false}, {"http:/x", false},
      {"", false},                    {"http://", true},                {"HTTP://10.0.0.2", false},
  };
  for (const auto& [proxy, expected] : cases) {
    MiningConfig config;
    config.Url.proxy = proxy;
    EXPECT_EQ(config.IsGantry(), expected) << proxy;
  }
}

TEST(MiningConfig, DebugAccessCodeMatchesOnlyTheExactCode) {
  const std::string code = "0123456789ABCDEF0123456789ABCDEF";
  EXPECT_TRUE(MatchesDebugAccessCode(code, code));
  EXPECT_FALSE(MatchesDebugAccessCode("0123456789abcdef0123456789abcdef", code));
  EXPECT_FALSE(MatchesDebugAccessCode(code + "0", code));
  EXPECT_FALSE(MatchesDebugAccessCode("", ""));
  EXPECT_FALSE(MatchesDebugAccessCode("0123456789ABCDEF0123456789ABCDEG", "0123456789ABCDEF0123456789ABCDEG"));
  MiningConfig config;
  config.Debug = code;
  EXPECT_FALSE(config.IsDebug());  // this build has no code
}

}  // namespace
}  // namespace client::config

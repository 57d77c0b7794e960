// The miner program as a subprocess: flags, the version banner, service verbs
// against a stub systemctl, and the start-up's overrides and banner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "client/log_lines.h"
#include "client/miner/server/line/raw_capture_server.h"
#include "client/program/subprocess.h"
#include "client/temp_dir.h"
#include "pool.h"

namespace {

using test_support::FreePort;
using test_support::kMinerProgram;
using test_support::LoopbackOnly;
using test_support::Subprocess;

const std::string kBanner =
    "***************************************************\n"
    "**** Miner:Tarvo-Miner-NOCK\n"
    "**** Version:v1.0.3 1\n"
    "**** BuildTime:2025-08-14 16:45:21 GMT\n"
    "***************************************************\n";

// Whether the process holds SIGTERM blocked, as the program does from its
// first line on so that its watch takes the signal; one that has ended
// counts too. SIGUSR1, which the program never blocks, tells that mask from
// one that blocks every signal for a moment, as a thread's start does.
bool BlocksSigterm(pid_t pid) {
  // Reads the Linux per-process status file, where the State line comes before the SigBlk line, so
  // an exited process is seen before its mask is looked at.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // A zombie has already ended, so it counts as blocking: the caller's wait loop then stops and
    // the process can be reaped.
    if (line.starts_with("State:") && line.find("zombie") != std::string::npos) return true;
    if (!line.starts_with("SigBlk:")) continue;
    // The mask is hexadecimal after the seven characters of "SigBlk:"; stoull skips the tab before
    // it. Signal n is bit n-1, so on Linux SIGTERM (15) is 0x4000 and SIGUSR1 (10) is 0x200: a
    // mask of 0x4000 gives true, while an all-ones mask gives false.
    const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
    const auto bit = [](int signal) { return 1ULL << (signal - 1); };
    return (blocked & bit(SIGTERM)) != 0 && (blocked & bit(SIGUSR1)) == 0;
  }
  // No SigBlk line was read, as when the status file is already gone with the process, so it is
  // treated as ended.
  return true;
}

// Each test's miner runs in the fixture's temporary directory, under the loopback-only environment
// unless a test passes its own.
class ProgramTest : public TempDirTest {
 protected:
  std::unique_ptr<Subprocess> Start(const std::vector<std::string>& arguments,
                                    std::map<std::string, std::string> environment = LoopbackOnly()) {
    return std::make_unique<Subprocess>(kMinerProgram, arguments, dir_, environment, dir_ / "run");
  }
  // Replaces process_ with a new run and returns its exit status, so a test can read Out and Err
  // after the process has ended.
  int Run(const std::vector<std::string>& arguments, std::map<std::string, std::string> environment = LoopbackOnly()) {
    process_ = Start(arguments, std::move(environment));
    return process_->Wait();
  }
  // One stop signal: the program ends by itself once its stop is done.
  void Stop(Subprocess& process) {
    // One SIGINT is sent, and an exit status of 0 is expected, so a second signal or a forced kill
    // is never needed.
    process.Signal(SIGINT);
    EXPECT_EQ(process.Wait(), 0);
  }

  // Kept by the fixture so that Out and Err stay readable after Run has returned.
  std::unique_ptr<Subprocess> process_;
};

TEST_F(ProgramTest, EveryFlagFormReachesTheFlag) {
  // Every form must reach -version and print only the banner. "0x10" shows that a hexadecimal
  // -threads value parses, and the last case passes because flag parsing stops at the first
  // argument that is not a flag.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"-version"},
           {"--version"},
           {"-version=true"},
           {"--version=1"},
           {"-config", "other.yaml", "-version"},
           {"--threads=0x10", "-version"},
           {"-version", "extra", "-undeclared"},  // parsing stops at "extra"
       }) {
    // arguments[0] names the failing case in the message.
    EXPECT_EQ(Run(arguments), 0) << arguments[0];
    EXPECT_EQ(process_->Out(), kBanner) << arguments[0];
  }
}

TEST_F(ProgramTest, BadFlagsPrintTheErrorAndTheFlagListAndExitWith2) {
  // Each pair holds the arguments and the first line of standard error. Every case must exit with
  // 2, follow the error with the usage list, and leave standard output empty.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"-undeclared"}, "flag provided but not defined: -undeclared"},
      {{"-threads", "many"}, "invalid value \"many\" for flag -threads: parse error"},
      {{"-threads", "-1"}, "invalid value \"-1\" for flag -threads: value out of range"},
      {{"-version=maybe"}, "invalid boolean value \"maybe\" for -version: parse error"},
      {{"-config"}, "flag needs an argument: -config"},
      {{"---config=x"}, "bad flag syntax: ---config=x"},
  };
  for (const auto& [arguments, error] : cases) {
    EXPECT_EQ(Run(arguments), 2) << error;
    EXPECT_TRUE(process_->Err().starts_with(error + "\nUsage of ")) << process_->Err();
    // The -config entry of the flag list, showing that config.yaml is the default file name.
    EXPECT_NE(process_->Err().find("  -config string\n    \tConfig file (default \"config.yaml\")\n"),
              std::string::npos);
    EXPECT_EQ(process_->Out(), "");
  }
}

TEST_F(ProgramTest, AConfigurationFileThatDoesNotReadIsRefusedLikeABadFlag) {
  // Each pair holds the file text and the reason printed after "Parser config.yaml error. ". The
  // cases cover YAML syntax, a document that is not a mapping, binary bytes and value checks. The
  // quoted '-1' for threads is still range-checked, while a quoted port is refused as not an
  // integer.
  const std::pair<std::string, std::string> cases[] = {
      {"apiKey: abcd\n\tminerName: rig\n", "yaml-cpp: error at line 2, column 1: illegal tab when looking for indentation"},
      {"apiKey: [abcd\n", "yaml-cpp: error at line 2, column 1: end of sequence flow not found"},
      {"just a text\n", "the file holds no mapping of settings"},
      {std::string("\x7f\x45\x4c\x46\x02\x01\x01\0\0\0", 10),
       "yaml-cpp: error at line 1, column 10: unknown escape character"},
      {"apiKey: abcd\nextraParams: {threads: abc}\n", "extraParams.threads: not an integer"},
      {"apiKey: abcd\nextraParams: {threads: -2}\n", "extraParams.threads: value out of range"},
      {"apiKey: abcd\nextraParams: {threads: '-1'}\n", "extraParams.threads: value out of range"},
      {"apiKey: abcd\nhttp: {port: '8080'}\n", "http.port: not an integer (line 2)"},
  };
  for (const auto& [text, reason] : cases) {
    std::ofstream(dir_ / "config.yaml") << text;
    // A valid -threads flag is given, so the refusal comes from the file alone.
    EXPECT_EQ(Run({"-threads", "4"}), 2) << text;
    EXPECT_TRUE(process_->Err().starts_with("Parser config.yaml error. " + reason)) << process_->Err();
    EXPECT_NE(process_->Err().find("\nUsage of "), std::string::npos);
    EXPECT_EQ(process_->Out(), "");
  }
  std::filesystem::remove(dir_ / "config.yaml");
  // A directory named config.yaml makes the read itself fail, and the system's error text is
  // passed through.
  std::filesystem::create_directory(dir_ / "config.yaml");
  EXPECT_EQ(Run({}), 2);
  EXPECT_TRUE(process_->Err().starts_with("Parser config.yaml error. read config.yaml: Is a directory\n"))
      << process_->Err();
}

// Nothing holds the start-up: a FIFO that nobody writes (and a SIGTERM the
// program takes meanwhile), a device without end and a runaway file are
// refused at once.
TEST_F(ProgramTest, AConfigurationThatIsNotARegularFileOfAtMost1MiBIsRefusedAtOnce) {
  // Opening a FIFO that has no writer for reading would block, so this case shows the program
  // refuses it without waiting.
  ASSERT_EQ(::mkfifo((dir_ / "fifo.yaml").c_str(), 0600), 0);
  // 13 bytes of key line, 1048576 '#' and a newline make 1048590 bytes, just past the 1048576-byte
  // limit.
  std::ofstream(dir_ / "large.yaml") << "apiKey: abcd\n" << std::string(1 << 20, '#') << "\n";
  const std::pair<std::string, std::string> cases[] = {
      {"fifo.yaml", "read fifo.yaml: not a regular file"},
      {"/dev/zero", "read /dev/zero: not a regular file"},
      {"large.yaml", "read large.yaml: more than 1048576 bytes"},
  };
  for (const auto& [config, reason] : cases) {
    process_ = Start({"-config", config});
    // The test waits until the program's own signal handling holds SIGTERM and only then signals
    // it. Exit status 2 and the same message are still expected, so the signal must not replace
    // the refusal.
    if (config == "fifo.yaml") {
      ASSERT_TRUE(test_pool::Pool::WaitUntil([&] { return BlocksSigterm(process_->Pid()); }));
      process_->Signal(SIGTERM);
    }
    // The five-second bound on the wait is what "at once" means here.
    EXPECT_EQ(process_->Wait(std::chrono::seconds(5)), 2) << config;
    EXPECT_TRUE(process_->Err().starts_with("Parser " + config + " error. " + reason + "\nUsage of "))
        << process_->Err();
  }
}

TEST_F(ProgramTest, HelpPrintsTheFlagListAndExitsWith0) {
  // All three spellings exit with 0 and print the usage on standard error.
  for (const std::string help : {"-h", "-help", "--help"}) {
    EXPECT_EQ(Run({help}), 0);
    EXPECT_TRUE(process_->Err().starts_with("Usage of ")) << process_->Err();
    EXPECT_NE(process_->Err().find("  -http string\n    \tMiner status api, host:port or port, (curl "
                                   "http://host:port/summary)\n"),
              std::string::npos);
    EXPECT_NE(process_->Err().find("  -profile string\n    \tProfiling server, host:port or :port (/debug/threads, "
                                   "/debug/memory)\n"),
              std::string::npos);
    EXPECT_NE(process_->Err().find("  -version\n    \tPrint miner version\n"), std::string::npos);
  }
}

TEST_F(ProgramTest, TheProfilingLineComesBeforeTheVersionBanner) {
  const int port = FreePort();
  EXPECT_EQ(Run({"-profile", "127.0.0.1:" + std::to_string(port), "-version"}), 0);
  // The profiling line is printed on standard output before the banner, even for a run that only
  // prints the version.
  EXPECT_EQ(process_->Out(), "Profile server run at 127.0.0.1:" + std::to_string(port) + "\n" + kBanner);
}

TEST_F(ProgramTest, TheProfilingServerShowsThreadsAndMemoryButNotTheCommandLine) {
  std::filesystem::create_directories(dir_ / "log");
  const int port = FreePort();
  // The API key is passed on the command line so that a page that echoed the command line would
  // show "secret".
  auto process = Start({"-apiKey", "secret-key-1234", "-profile", "127.0.0.1:" + std::to_string(port)});
  // The "Path count" line ends the start banner, so start-up is well under way before the
  // profiling server is probed.
  ASSERT_TRUE(process->WaitForOutput("**** Path count:"));
  httplib::Client client("127.0.0.1", port);
  auto threads = client.Get("/debug/threads");
  // Retries up to 100 times, 50 ms apart, about 5 s in all, because the server may not be
  // listening yet.
  for (int i = 0; i < 100 && !threads; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    threads = client.Get("/debug/threads");
  }
  ASSERT_TRUE(threads && threads->status == 200);
  EXPECT_NE(threads->body.find(" miner "), std::string::npos) << threads->body;  // the main thread
  const auto memory = client.Get("/debug/memory");
  ASSERT_TRUE(memory && memory->status == 200);
  EXPECT_NE(memory->body.find("VmRSS:"), std::string::npos);
  // None of these paths exists; each must answer 404 without echoing the key.
  for (const std::string path : {"/debug/pprof/cmdline", "/debug/cmdline", "/"}) {
    const auto reply = client.Get(path);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(reply->body.find("secret"), std::string::npos);
  }
  Stop(*process);
}

// A stub systemctl that records its arguments, on PATH before the system's,
// and the systemd directories under NOCK_SERVICE_ROOT.
class ServiceTest : public ProgramTest {
 protected:
  // The stub appends its arguments to dir_/calls and exits with SYSTEMCTL_STATUS, which defaults
  // to 0. The run/systemd/system directory under the fake root is present; a later test removes
  // it.
  void SetUp() override {
    ProgramTest::SetUp();
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::create_directories(dir_ / "root/run/systemd/system");
    std::filesystem::create_directories(dir_ / "root/etc/systemd/system");
    std::ofstream stub(dir_ / "bin/systemctl");
    stub << "#!/bin/sh\necho \"$*\" >> \"" << (dir_ / "calls").string() << "\"\nexit ${SYSTEMCTL_STATUS:-0}\n";
    stub.close();
    // The stub must be executable to be found on PATH.
    std::filesystem::permissions(dir_ / "bin/systemctl", std::filesystem::perms(0755));
  }
  std::map<std::string, std::string> Environment(const std::string& status = "0") const {
    auto environment = LoopbackOnly();
    // The stub's directory comes first on PATH so that it is found before any system systemctl.
    environment["PATH"] = (dir_ / "bin").string() + ":" + std::getenv("PATH");
    environment["NOCK_SERVICE_ROOT"] = (dir_ / "root").string();
    environment["SYSTEMCTL_STATUS"] = status;
    return environment;
  }
  // The unit file path under the fake root that install writes and uninstall removes.
  std::filesystem::path Unit() const { return dir_ / "root/etc/systemd/system/Tarvo-Miner-NOCK.service"; }
};

TEST_F(ServiceTest, InstallWritesTheUnitWithQuotedArgumentsAndEnablesIt) {
  // Install exits with 1 even on success, which the unit's SuccessExitStatus=1 matches.
  EXPECT_EQ(Run({"-service", "install"}, Environment()), 1);
  EXPECT_EQ(process_->Out(), "install success\n");
  const std::string unit = ReadFile(Unit());
  const std::string dir = dir_.string();
  // ExecStart quotes the canonical program path and each argument. The default config name is made
  // absolute under the working directory, and -logPath is set to that directory.
  EXPECT_NE(unit.find("ExecStart=\"" + std::filesystem::canonical(kMinerProgram).string() + "\" \"-config=" + dir +
                      "/config.yaml\" \"-logPath=" + dir + "\"\n"),
            std::string::npos)
      << unit;
  EXPECT_NE(unit.find("Description=Tarvo-Miner-NOCK Version v1.0.3.1\n"), std::string::npos);
  EXPECT_NE(unit.find("WorkingDirectory=" + dir + "\n"), std::string::npos);
  EXPECT_NE(unit.find("SuccessExitStatus=1\n"), std::string::npos);
  EXPECT_NE(unit.find("TimeoutStopSec=5\n"), std::string::npos);
  EXPECT_EQ(ReadFile(dir_ / "calls"), "daemon-reload\nenable Tarvo-Miner-NOCK.service\n");

  // A second install finds the unit and refuses it with an error on standard error.
  EXPECT_EQ(Run({"-service", "install"}, Environment()), 1);
  EXPECT_NE(process_->Err().find(" Init already exists: "), std::string::npos);
}

TEST_F(ServiceTest, AnEmptyConfigGivesNoArgumentsAndOtherConfigsPassUnchanged) {
  // An empty -config writes an ExecStart with no arguments at all, not even -logPath.
  EXPECT_EQ(Run({"-config=", "-service", "install"}, Environment()), 1);
  EXPECT_NE(ReadFile(Unit()).find("ExecStart=\"" + std::filesystem::canonical(kMinerProgram).string() + "\"\n"),
            std::string::npos);
  std::filesystem::remove(Unit());
  // A config name given on the command line is kept relative. Its double quotes gain a backslash
  // and its percent sign is doubled, as a systemd unit needs.
  EXPECT_EQ(Run({"-config", "my \"rig\" 100%.yaml", "-service", "install"}, Environment()), 1);
  EXPECT_NE(ReadFile(Unit()).find(" \"-config=my \\\"rig\\\" 100%%.yaml\" "), std::string::npos) << ReadFile(Unit());
}

TEST_F(ServiceTest, EachVerbRunsSystemctlPrintsItsLineAndExitsWith1) {
  // Each verb makes one systemctl call, and the calls file keeps them in order.
  for (const std::string verb : {"start", "stop", "restart"}) {
    EXPECT_EQ(Run({"-service", verb}, Environment()), 1);
    EXPECT_EQ(process_->Out(), verb + " success\n");
  }
  ASSERT_EQ(Run({"-service", "install"}, Environment()), 1);
  // The "=" form of the flag works too. Uninstall disables the service, reloads the daemon and
  // deletes the unit.
  EXPECT_EQ(Run({"-service=uninstall"}, Environment()), 1);
  EXPECT_EQ(process_->Out(), "uninstall success\n");
  EXPECT_FALSE(std::filesystem::exists(Unit()));
  EXPECT_EQ(ReadFile(dir_ / "calls"),
            "start Tarvo-Miner-NOCK.service\nstop Tarvo-Miner-NOCK.service\nrestart Tarvo-Miner-NOCK.service\n"
            "daemon-reload\nenable Tarvo-Miner-NOCK.service\ndisable Tarvo-Miner-NOCK.service\ndaemon-reload\n");
}

TEST_F(ServiceTest, FailuresGoToStandardErrorWithTheDateAndExitWith1) {
  // The stub exits with 3, so the failure goes to standard error with a date and time prefix.
  // Standard output stays empty, and the exit status is still 1.
  EXPECT_EQ(Run({"-service", "start"}, Environment("3")), 1);
  EXPECT_EQ(process_->Out(), "");
  EXPECT_TRUE(testing::internal::RE::FullMatch(
      process_->Err(), "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} "
                       "systemctl start Tarvo-Miner-NOCK.service: exit status 3\n"))
      << process_->Err();

  // Without run/systemd/system under the root, install reports that systemd is not running and
  // writes no unit.
  std::filesystem::remove_all(dir_ / "root/run");
  EXPECT_EQ(Run({"-service", "install"}, Environment()), 1);
  EXPECT_NE(process_->Err().find("systemd is not running on this host"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Unit()));
}

TEST_F(ServiceTest, AnUnknownVerbPrintsTheParameterError) {
  // Verbs are case-sensitive, and "enable" is not one. The empty calls file check below shows that
  // systemctl never ran.
  for (const std::string verb : {"Install", "enable"}) {
    EXPECT_EQ(Run({"-service", verb}, Environment()), 1);
    EXPECT_EQ(process_->Out(), "Parameter error, valid parameters are: install, start, stop, uninstall\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "calls"));
}

// The start banner and the line that starts mining name the stand-in kernel
// this build embeds.
TEST_F(ProgramTest, WithoutAConfigFileTheFlagsAndDefaultsApply) {
  // With no config.yaml in the directory, only the flags and the defaults apply. The key "abcd" is
  // reported invalid, yet mining still starts.
  auto process = Start({"-apiKey", "abcd", "-minerName", "rig-1"});
  ASSERT_TRUE(process->WaitForOutput("Invalid apikey or address\n")) << process->Out();
  // All but the last 52 characters of the version banner are kept and followed by the kernel,
  // name, masked key and path-count lines. A four-character key is masked as four stars.
  EXPECT_NE(process->Out().find(kBanner.substr(0, kBanner.size() - 52) +
                                "**** Kernel:stand-in (test answers, no real proofs)\n"
                                "**** MinerName:rig-1\n**** ApiKey:****\n**** Path count:0\n"
                                "***************************************************\n"
                                "Invalid apikey or address\n"),
            std::string::npos)
      << process->Out();
  ASSERT_TRUE(process->WaitForOutput("msg=\"start mining\"")) << process->Out();
  EXPECT_TRUE(test_support::HasLine(process->Out(),
                                    {"msg=\"start mining\"", "kernel=\"stand-in (test answers, no real proofs)\""}))
      << process->Out();
  Stop(*process);
  // The missing-file warning appears exactly once on standard output and also in a log file under
  // the default log directory.
  const std::string missing = "level=warning msg=\"config file not found, using the defaults\" file=config.yaml\n";
  EXPECT_EQ(test_support::Occurrences(process->Out(), missing), 1u) << process->Out();
  ASSERT_TRUE(std::filesystem::is_directory(dir_ / "log"));
  const auto logs = std::filesystem::directory_iterator(dir_ / "log");
  ASSERT_NE(logs, std::filesystem::directory_iterator());
  EXPECT_NE(ReadFile(logs->path()).find(missing), std::string::npos);
}

TEST_F(ProgramTest, ConfigurationAndFlagsCombine) {
  // The path list [a, b, a] counts as 2, so duplicates are dropped. The relative log path "logs"
  // lands under the -logPath directory.
  std::ofstream(dir_ / "config.yaml") << "apiKey: 12345678-1234-1234-1234-123456789012\n"
                                         "path: [a, b, a]\n"
                                         "log: {path: logs, lv: debug}\n"
                                         "url: {line: 'http://127.0.0.1:9/lines'}\n";
  const int port = FreePort();
  auto process = Start({"-logPath", (dir_ / "data").string(), "-http", std::to_string(port)});
  ASSERT_TRUE(process->WaitForOutput("**** Path count:2\n")) << process->Out();
  // The 36-character key shows 32 stars and then its last four characters.
  EXPECT_NE(process->Out().find("**** ApiKey:********************************9012\n"), std::string::npos);
  EXPECT_EQ(process->Out().find("Invalid apikey"), std::string::npos);
  EXPECT_EQ(process->Out().find("5678-1234"), std::string::npos);
  // Without minerName the host name is used. The buffer is zeroed and one byte is held back, so
  // the name always ends with a terminating zero.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_NE(process->Out().find(std::string("**** MinerName:") + host + "\n"), std::string::npos);

  // A bare port given to -http serves /summary on 127.0.0.1.
  httplib::Client client("127.0.0.1", port);
  const auto summary = client.Get("/summary");
  ASSERT_TRUE(summary && summary->status == 200);
  const auto json = nlohmann::json::parse(summary->body);
  // The summary writes the version with a dot where the banner has a space.
  EXPECT_EQ(json["version"], "v1.0.3.1");
  EXPECT_EQ(json["miner_name"], host);
  Stop(*process);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "data/logs"));
}

// A proxy written as host and port is an "http://" one and keeps the user
// name and password of the proxy section: the miner's first request through
// it (the line list's or the version check's) carries their Basic
// authorisation.
TEST_F(ProgramTest, AProxyWithoutASchemeKeepsItsCredentials) {
  // The capture server answers every request with 502 and keeps the request text for the checks
  // below.
  test_support::RawCaptureServer proxy("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  ASSERT_NE(proxy.port(), 0);
  const std::string address = "localhost:" + std::to_string(proxy.port());
  std::ofstream(dir_ / "config.yaml") << "apiKey: 12345678-1234-1234-1234-123456789012\n"
                                         "url: {line: 'http://127.0.0.1:9/lines'}\n"
                                         "proxy: {url: '"
                                      << address << "', username: alice, password: s3cret}\n";
  auto environment = LoopbackOnly();
  environment["NO_PROXY"] = "";  // the list service's loopback address goes through the proxy too
  auto process = Start({}, environment);
  ASSERT_TRUE(proxy.AwaitAnswered()) << process->Out();
  // The Basic header must carry the user name and password from the proxy section of the
  // configuration.
  EXPECT_NE(proxy.request().find("\r\nProxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n"), std::string::npos)
      << proxy.request();
  // The logged proxy URL shows the user name, while the password appears nowhere in the output.
  EXPECT_NE(process->Out().find("msg=\"use proxy http://alice@" + address + "\""), std::string::npos)
      << process->Out();
  EXPECT_EQ(process->Out().find("s3cret"), std::string::npos);
  Stop(*process);
}

}  // namespace

// scrivlog-cli record refuses bad input before anything is bound: one line on stderr, a
// non-zero exit and no output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/cli_run.h"

namespace scriv::test {
namespace {

TEST(RecordCli, BadInputGivesOneErrorLineAndNoFile) {
  TempDir dir;
  const std::string out = dir.file("out.cap");
  const std::vector<std::string> base{"--address", "127.0.0.1", "--channel", "1",
                                      "--group",   "A",         "--seconds", "1"};
  auto with = [&](std::vector<std::string> changes, bool withOut = true) {
    std::vector<std::string> args{"record"};
    std::vector<std::string> b = base;
    for (std::size_t i = 0; i + 1 < changes.size(); i += 2) {
      auto it = std::find(b.begin(), b.end(), changes[i]);
      if (it != b.end()) {
        if (changes[i + 1] == "<drop>")
          b.erase(it, it + 2);
        else
          *(it + 1) = changes[i + 1];
      } else {
        b.push_back(changes[i]);
        b.push_back(changes[i + 1]);
      }
    }
    args.insert(args.end(), b.begin(), b.end());
    if (withOut) args.insert(args.end(), {"-o", out});
    return args;
  };
  const std::vector<std::vector<std::string>> cases{
      with({"--address", "<drop>"}),
      with({"--address", "127.0.0"}),
      with({"--address", "192.0.2.77"}),  // not an address of this machine
      with({"--channel", "0"}),
      with({"--channel", "13"}),
      with({"--channel", "x"}),
      with({"--group", "M"}),
      with({"--group", "AB"}),
      with({"--seconds", "-1"}),
      with({"--seconds", "abc"}),
      with({"--name", ""}),
      with({}, false),
      with({"-o", dir.file("missing/out.cap")}, false),
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CliResult r = RunCli(args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.err.rfind("scrivlog-cli: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
  }
}

}  // namespace
}  // namespace scriv::test

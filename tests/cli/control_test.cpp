// scrivlog-cli control: what is refused before anything is sent (nothing here reaches a socket;
// the words on the wire are tested on a namespace LAN, tests/integration/linked_netns_test.cpp).
#include <gtest/gtest.h>

#include "tests/support/cli_run.h"

namespace scriv::test {
namespace {

TEST(ControlCommand, RefusesBadArgumentsWithoutSending) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"control", "go_Stop"}, 2, "--address"},
      {{"control", "--address", "127.0.0.1"}, 2, "usage"},
      {{"control", "go_Stop", "go_Rec", "--address", "127.0.0.1"}, 2, "usage"},
      {{"control", "go_Nothing", "--address", "127.0.0.1"}, 2, "not a linked-control word"},
      {{"control", "run_MARK_end2", "--address", "127.0.0.1"}, 2, "not a linked-control word"},
      {{"control", "go_Stop", "--address", "not-an-address"}, 2, "IPv4"},
      // 192.0.2.1 (TEST-NET-1) is on no interface of a test machine.
      {{"control", "go_Stop", "--address", "192.0.2.1"}, 1, "no address 192.0.2.1"},
  };
  for (const Case& c : cases) {
    const CliResult r = RunCli(c.args);
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
  }
  const CliResult help = RunCli({"control", "--help"});
  EXPECT_EQ(help.exitCode, 0);
}

}  // namespace
}  // namespace scriv::test

// `scrivlog-cli --version` prints the build's version (git describe of the source tree, or the
// project version without git), the same text the about box shows.
#include <gtest/gtest.h>

#include <regex>

#include "scriv_version.h"
#include "tests/support/cli_run.h"

namespace scriv::test {
namespace {

TEST(CliVersion, PrintsTheBuildsVersion) {
  const CliResult r = RunCli({"--version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, std::string("scrivlog-cli ") + SCRIV_VERSION_TEXT + "\n");
  EXPECT_TRUE(r.err.empty()) << r.err;
  // A tag ("2.1.0", "2.1.0-3-g1a2b3c4"), or the project version, alone or with the commit.
  EXPECT_TRUE(std::regex_match(std::string(SCRIV_VERSION_TEXT),
                               std::regex(R"(v?[0-9][0-9A-Za-z.+~_-]*)")))
      << SCRIV_VERSION_TEXT;
}

}  // namespace
}  // namespace scriv::test

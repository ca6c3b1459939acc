// The link state: the one owner of the master role and the linking switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/link_state.h"

namespace scriv {
namespace {

// Listeners hear each change once (not a repeated value), and command words leave only while
// this instance is master; the recorder reads the same state through its link hooks.
TEST(LinkState, ChangesAreAnnouncedOnceAndWordsLeaveOnlyFromTheMaster) {
  LinkState link;
  int changes = 0;
  std::vector<std::string> sent;
  link.setChangeListener([&] { ++changes; });
  link.setBroadcaster([&](const std::string& word) { sent.push_back(word); });
  const LinkHooks& hooks = link;

  link.broadcastControl("go_Join");
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(hooks.isMaster());

  link.setMaster(true);
  link.setMaster(true);
  link.setLinking(true);
  link.setLinking(true);
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(hooks.isMaster());
  EXPECT_TRUE(hooks.linkingEnabled());
  link.broadcastControl("go_Join");
  EXPECT_EQ(sent, (std::vector<std::string>{"go_Join"}));

  link.setMaster(false);
  EXPECT_EQ(changes, 3);
  link.broadcastControl("go_Leave");
  EXPECT_EQ(sent.size(), 1u);
}

}  // namespace
}  // namespace scriv

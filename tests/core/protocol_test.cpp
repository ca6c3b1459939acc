#include "core/protocol.h"

#include <gtest/gtest.h>

namespace scriv {
namespace {

TEST(Protocol, PortRolesAndChannels) {
  struct Case {
    int port;
    int suffix;
    int channelIndex;
    bool channelPort;
  };
  const Case cases[] = {
      {6700, 0, 0, true},    {6711, 11, 0, true},
      {6899, 99, 1, true},   {7318, 18, 6, true},
      {7899, 99, 11, true},  {7900, 0, 12, false},
      {6699, 99, -1, false}, {6767, 67, 0, true},
      {9100, 0, 24, false},  {-2147483647 - 1, 48, -21474903, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PortSuffix(c.port), c.suffix) << c.port;
    EXPECT_EQ(ChannelIndexOfPort(c.port), c.channelIndex) << c.port;
    EXPECT_EQ(IsChannelPort(c.port), c.channelPort) << c.port;
    EXPECT_EQ(PortOnChannel(kAllChannels, c.port), c.channelPort) << c.port;
    for (int ch = 0; ch < kChannelCount; ++ch)
      EXPECT_EQ(PortOnChannel(ch, c.port), c.channelPort && ch == c.channelIndex)
          << c.port << " " << ch;
  }
  EXPECT_FALSE(PortOnChannel(-1, 6711));
  EXPECT_FALSE(PortOnChannel(13, 6711));
  EXPECT_EQ(ChannelBase(3), 6900);
  EXPECT_EQ(ChannelPort(2, kSuffixTelop), 6931);
  EXPECT_EQ(ActivityChannelNumber(7824), 12);
}

TEST(Protocol, PseudoSources) {
  EXPECT_EQ(HeaderSource(0), "0.0.0.0");
  EXPECT_EQ(HeaderSource(12), "0.0.0.12");
  EXPECT_EQ(ReadingSource(3), "0.0.1.3");
  EXPECT_TRUE(IsHeaderSource("0.0.0.12"));
  EXPECT_TRUE(IsHeaderSource("0.0.0."));
  EXPECT_FALSE(IsHeaderSource("0.0.1.0"));
  EXPECT_FALSE(IsHeaderSource("10.0.0.1"));
  EXPECT_FALSE(IsHeaderSource("0.0.0"));
  EXPECT_TRUE(IsReadingSource("0.0.1.0"));
  EXPECT_FALSE(IsReadingSource("0.0.0.0"));
}

}  // namespace
}  // namespace scriv

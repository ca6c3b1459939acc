// The capture helper's pipe protocol: every frame survives a round trip (in any split of the
// byte stream), and malformed input is refused without a crash or a huge allocation.
#include <gtest/gtest.h>

#include <random>

#include "capture/helper_protocol.h"

namespace scriv::helper {
namespace {

State SampleState() {
  State s;
  s.privileged = true;
  s.useWinsock = false;
  s.running = Running::Pcap;
  s.cards = {{"eth0", 0x0A4D2903, 0xFFFFFF00}, {"wlan0", 0xC0A80005, 0xFFFF0000}};
  s.selectedCard = 1;
  s.devices = {{"eth0", "eth0", "10.77.41.3"}, {"any", "Pseudo-device", ""}};
  s.selectedDevice = 0;
  return s;
}

// Feeds the stream in pieces of `step` bytes and collects the frames.
std::vector<Frame> Cut(const std::string& stream, std::size_t step) {
  FrameReader reader;
  std::vector<Frame> out;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    reader.Feed(std::string_view(stream).substr(at, step));
    Frame f;
    while (reader.Next(f) == FrameReader::Result::Frame) out.push_back(f);
  }
  EXPECT_EQ(reader.buffered(), 0u);
  return out;
}

TEST(HelperProtocol, FramesRoundTripInAnySplit) {
  // A payload of every byte value, and one as long as a datagram can be.
  std::string allBytes;
  for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
  const DatagramEvent d1{1'234'567'890'123, "192.168.0.5", 6718, "こんにちは,字幕" + allBytes};
  const DatagramEvent d2{-1, "10.0.0.1", 7899, std::string(65535, 'x')};
  const MessageEvent m{"準備失敗(コード:100001)", "通信が開始できません。\n", PromptIcon::Error};
  const OwnAddressEvent a{"10.77.41.3", "10.77.41.255"};
  CaptureSettings settings;
  settings.channelIndex = 12;
  settings.sorano = true;
  settings.onlyOwnInput = true;

  const std::string stream = EncodeDatagram(d1) + EncodeText(Type::Status, "◆カードを初期化しました。") +
                             EncodeMessage(m) + EncodeOwnAddress(a) + EncodeState(SampleState()) +
                             EncodeSettings(settings) + EncodeIndex(Type::SelectCard, -1) +
                             EncodeEmpty(Type::Start) + EncodeDatagram(d2) +
                             EncodeLost(0xFFFF'FFFF'FFFF'FFF0u);
  for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{4096}, stream.size()}) {
    SCOPED_TRACE(step);
    const std::vector<Frame> f = Cut(stream, step);
    ASSERT_EQ(f.size(), 10u);
    EXPECT_EQ(f[0].type, Type::Datagram);
    EXPECT_EQ(DecodeDatagram(f[0].body), d1);
    EXPECT_EQ(DecodeText(f[1].body), "◆カードを初期化しました。");
    EXPECT_EQ(DecodeMessage(f[2].body), m);
    EXPECT_EQ(DecodeOwnAddress(f[3].body), a);
    EXPECT_EQ(DecodeState(f[4].body), SampleState());
    const auto s = DecodeSettings(f[5].body);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->channelIndex, 12);
    EXPECT_FALSE(s->kumomo);
    EXPECT_TRUE(s->sorano);
    EXPECT_FALSE(s->dupExcept);
    EXPECT_TRUE(s->onlyOwnInput);
    EXPECT_EQ(f[6].type, Type::SelectCard);
    EXPECT_EQ(DecodeIndex(f[6].body), -1);
    EXPECT_EQ(f[7].type, Type::Start);
    EXPECT_TRUE(f[7].body.empty());
    EXPECT_EQ(DecodeDatagram(f[8].body), d2);
    EXPECT_EQ(f[9].type, Type::Lost);
    EXPECT_EQ(DecodeLost(f[9].body), 0xFFFF'FFFF'FFFF'FFF0u);
  }
}

TEST(HelperProtocol, BadLengthsStopTheStream) {
  for (const std::string& head :
       {std::string("\0\0\0\0", 4), std::string("\x01\x00\x10\x00", 4) /* above the bound */,
        std::string("\xFF\xFF\xFF\xFF", 4)}) {
    FrameReader reader;
    reader.Feed(head + EncodeEmpty(Type::Start));
    Frame f;
    EXPECT_EQ(reader.Next(f), FrameReader::Result::Bad);
    EXPECT_EQ(reader.Next(f), FrameReader::Result::Bad);  // for good
  }
  FrameReader partial;
  partial.Feed(EncodeDatagram({1, "a", 2, "b"}).substr(0, 10));
  Frame f;
  EXPECT_EQ(partial.Next(f), FrameReader::Result::NeedMore);
}

TEST(HelperProtocol, BodiesThatDoNotFitTheirTypeAreRefused) {
  const std::string body = EncodeDatagram({5, "1.2.3.4", 6711, "abc"}).substr(5);
  // Every cut of a good body, and the body with a byte too many.
  for (std::size_t n = 0; n < body.size(); ++n)
    EXPECT_FALSE(DecodeDatagram(body.substr(0, n))) << n;
  EXPECT_FALSE(DecodeDatagram(body + "x"));
  const std::string lost = EncodeLost(7).substr(5);
  EXPECT_FALSE(DecodeLost(lost.substr(0, 7)));
  EXPECT_FALSE(DecodeLost(lost + "x"));
  // A text length past the end, a flag that is not 0 or 1, an unknown icon or running state.
  EXPECT_FALSE(DecodeText(std::string("\xFF\xFF\xFF\x7F", 4) + "abc"));
  EXPECT_FALSE(DecodeSettings(std::string("\0\0\0\0\x02\0\0\0", 8)));
  std::string message = EncodeMessage({"c", "t", PromptIcon::Error}).substr(5);
  message.back() = 9;
  EXPECT_FALSE(DecodeMessage(message));
  std::string state = EncodeState(State{}).substr(5);
  state[2] = 3;
  EXPECT_FALSE(DecodeState(state));
  // A card count far beyond what the body holds is refused before anything is allocated.
  std::string huge = EncodeState(State{}).substr(5);
  huge.replace(3, 4, std::string("\xFF\xFF\xFF\x0F", 4));
  EXPECT_FALSE(DecodeState(huge));
}

TEST(HelperProtocol, RandomBytesNeverCrashTheReader) {
  std::mt19937 random(18);
  const std::string good = EncodeState(SampleState()) + EncodeDatagram({1, "a", 2, "b"});
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = good;
    for (int k = 0; k < 4; ++k)
      bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
    FrameReader reader;
    reader.Feed(bytes);
    Frame f;
    while (reader.Next(f) == FrameReader::Result::Frame) {
      (void)DecodeState(f.body);
      (void)DecodeDatagram(f.body);
      (void)DecodeMessage(f.body);
      (void)DecodeSettings(f.body);
    }
  }
}

}  // namespace
}  // namespace scriv::helper

#pragma once
// The Mojiren protocol as every layer sees it: the ports and their roles, the channels, the
// pseudo sources of the records this program adds to a capture, and the fixed texts shared
// by the wire and the windows.
#include <string>
#include <string_view>

namespace scriv {

// ---- Channels -------------------------------------------------------------------------

// Channel entry index of "全CH(1-12)"; 0..11 select "1 CH".."12 CH".
inline constexpr int kAllChannels = 12;
inline constexpr int kChannelCount = 12;
// Entry count of the channel list ("1 CH" … "12 CH", "全CH(1-12)").
inline constexpr int kChannelEntryCount = kChannelCount + 1;

// ---- Ports ----------------------------------------------------------------------------

inline constexpr int kKumomoPort = 6767;
inline constexpr int kSoranoPort = 9100;
inline constexpr int kControlPort = 5576;
inline constexpr int kVoxbridgePort = 6971;
inline constexpr const char* kVoxbridgeAddress = "127.0.0.1";
inline constexpr int kVoiceReplyPort = 20451;
// The channel ports: 6700 ("1 CH", suffix 00) up to 7899 ("12 CH", suffix 99).
inline constexpr int kFirstChannelPort = 6700;
inline constexpr int kLastChannelPort = 7899;

// Port suffixes (port mod 100) and their roles.
enum PortRole : int {
  kSuffixCommitted = 11,
  kSuffixMonitor = 12,
  kSuffixMemberSearch = 18,
  kSuffixPartner = 19,
  kSuffixTyping = 21,
  kSuffixJoin = 22,
  kSuffixEdit = 23,
  kSuffixLeave = 24,
  kSuffixContact = 27,
  kSuffixTelop = 31,
};

// Base port of channel n (1..12): 6700 + 100 * (n - 1).
constexpr int ChannelBase(int channel) { return kFirstChannelPort + 100 * (channel - 1); }
// Port of a channel entry index (0..11) and suffix.
constexpr int ChannelPort(int channelIndex, int suffix) {
  return kFirstChannelPort + 100 * channelIndex + suffix;
}
// Port suffix |port| mod 100 (any int; a port read from a record is 0..65535).
constexpr int PortSuffix(int port) {
  return static_cast<int>(
      (port < 0 ? -static_cast<long long>(port) : static_cast<long long>(port)) % 100);
}
// Channel entry index of a port: 0 for ports 67xx up to 11 for 78xx.
constexpr int ChannelIndexOfPort(int port) { return port / 100 - 67; }
// The channel number of the activity lines: 1 for 67xx, 12 for 78xx.
constexpr int ActivityChannelNumber(int port) { return port / 100 - 66; }
// 6700..7899.
constexpr bool IsChannelPort(int port) {
  return port >= kFirstChannelPort && port <= kLastChannelPort;
}
// True when the port belongs to the channel entry index (all channels: every channel port).
constexpr bool PortOnChannel(int channelIndex, int port) {
  if (channelIndex == kAllChannels) return IsChannelPort(port);
  if (channelIndex < 0 || channelIndex > kAllChannels) return false;
  return ChannelIndexOfPort(port) == channelIndex;
}

// ---- Pseudo sources -------------------------------------------------------------------

// Header and mark records: source "0.0.0." + channel entry index, port 2 (header), 0 (mark
// begins) or 1 (mark ends). Reading records: source "0.0.1." + channel entry index, port 100.
inline constexpr std::string_view kHeaderSourcePrefix = "0.0.0.";
inline constexpr std::string_view kReadingSourcePrefix = "0.0.1.";
inline constexpr int kMarkBeginPort = 0;
inline constexpr int kMarkEndPort = 1;
inline constexpr int kHeaderPort = 2;
inline constexpr int kReadingPort = 100;

// "0.0.0." + c and "0.0.1." + c.
std::string HeaderSource(int channelIndex);
std::string ReadingSource(int channelIndex);
inline bool IsHeaderSource(std::string_view source) {
  return source.starts_with(kHeaderSourcePrefix);
}
inline bool IsReadingSource(std::string_view source) {
  return source.starts_with(kReadingSourcePrefix);
}

// ---- Shared texts ---------------------------------------------------------------------

// The file name of a recording not yet saved, and the voice file name when none is chosen.
inline constexpr const char* kUntitled = "名称未設定";
inline constexpr const char* kUntitledVoiceFile = "(名称未設定)";
// The first entry of the address list: no network.
inline constexpr const char* kCommunicationOff = "【通信OFF】";

}  // namespace scriv

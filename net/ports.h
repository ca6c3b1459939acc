#pragma once
// The listener set and its binding plan, the channel and group lists, broadcast addresses and
// the fixed texts shown while binding. Ports, channels and shared texts: core/protocol.h.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol.h"

namespace scriv {

inline constexpr const char* kVoiceListenerName = "LinkageWavelet";

// The suffixes at which channels 2 to 12 (and channel 1 in all-channel mode) are listened to.
inline constexpr int kPerChannelSuffixes[6] = {11, 18, 21, 22, 23, 24};

// "1 CH" .. "12 CH", "全CH(1-12)".
std::vector<std::string> ChannelEntries();
// "A班" .. "L班".
std::vector<std::string> GroupEntries();

// One listener of the set: its name ("p6711", "p_ch2p11", "p6767", ...), the port it was
// designed for, the port it is bound to, and whether it binds on every local address
// (the voice window's reply listener) instead of the selected one.
struct ListenerBinding {
  std::string name;
  int designPort = 0;
  int port = 0;
  bool anyAddress = false;
  bool broadcast = false;

  bool operator==(const ListenerBinding&) const = default;
};

// Every listener of the set, in declaration order: p6711..p6750, p_ch2p11..p_ch12p24,
// p6767, p9100, p5576, then the voice listener.
std::vector<std::string> AllListenerNames();

// The bindings for a channel entry index, in binding order: the channel listeners, then
// p6767, p9100, p5576 and the voice listener. One channel c: p6711..p6750 on 6711+100c ..
// 6750+100c. All channels: p6711, p6718, p6721..p6724 on their own ports, then the six
// per-channel listeners of channels 2 to 12.
std::vector<ListenerBinding> ListenerPlan(int channelIndex);

// Local port of a channel-1 listener (design port 67xx) under a channel entry index.
int ListenerPortFor(int designPort, int channelIndex);

// ---- Addresses ------------------------------------------------------------------------

// address OR NOT mask in dotted text; nullopt for malformed input.
std::optional<std::string> DirectedBroadcast(std::string_view address, std::string_view mask);

// ---- Texts ----------------------------------------------------------------------------

inline constexpr const char* kStatusSwitching = "通信先切り替え中・・";
inline constexpr const char* kStatusSwitchingPort = "通信先切り替え中・・ :";
inline constexpr const char* kStatusClosed = "通信完了";
inline constexpr const char* kStatusConnected = "接続完了";
inline constexpr const char* kStatusVpn = "VPNモード:";
inline constexpr const char* kBindFailCaption = "ネットワークに参加できません。";
inline constexpr const char* kBindFailText =
    "参加計測モードの通信ができませんでした。\n(Mojirenなどで通信ポートを占有していませんか？）\n\n"
    "・データの表示・解析機能はご利用頂けます。\r\n・直接計測は利用できます。";
inline constexpr const char* kPressSearchAgainCaption = "補足";
inline constexpr const char* kPressSearchAgainText =
    "Mojirenの「メンバーを探す」を押しなおしてください。";
inline constexpr const char* kMultiChannelCaption = "モード変更について";
inline constexpr const char* kMultiChannelText =
    "マルチCH計測では、スライド等の操作を記録できませんが、\r\n入力を並走記録できます。\r\n"
    "1CH記録とは挙動が異なるため、\r\nお気をつけください。";

}  // namespace scriv

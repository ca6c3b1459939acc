// Port map, listener plan and address helpers.
#include "net/ports.h"

#include <charconv>

namespace scriv {

std::vector<std::string> ChannelEntries() {
  std::vector<std::string> out;
  for (int n = 1; n <= kChannelCount; ++n) out.push_back(std::to_string(n) + " CH");
  out.push_back("全CH(1-12)");
  return out;
}

std::vector<std::string> GroupEntries() {
  std::vector<std::string> out;
  for (char g = 'A'; g <= 'L'; ++g) out.push_back(std::string(1, g) + "班");
  return out;
}

namespace {
std::string PerChannelName(int channel, int suffix) {
  return "p_ch" + std::to_string(channel) + "p" + std::to_string(suffix);
}
void AppendFixed(std::vector<ListenerBinding>& plan) {
  plan.push_back({"p6767", kKumomoPort, kKumomoPort, false, true});
  plan.push_back({"p9100", kSoranoPort, kSoranoPort, false, true});
  plan.push_back({"p5576", kControlPort, kControlPort, false, true});
  plan.push_back({kVoiceListenerName, kVoiceReplyPort, kVoiceReplyPort, true, true});
}
}  // namespace

std::vector<std::string> AllListenerNames() {
  std::vector<std::string> names;
  for (int p = 6711; p <= 6750; ++p) names.push_back("p" + std::to_string(p));
  for (int ch = 2; ch <= kChannelCount; ++ch)
    for (int s : kPerChannelSuffixes) names.push_back(PerChannelName(ch, s));
  names.insert(names.end(), {"p6767", "p9100", "p5576", kVoiceListenerName});
  return names;
}

int ListenerPortFor(int designPort, int channelIndex) {
  if (channelIndex < 0 || channelIndex >= kAllChannels) return designPort;
  return designPort + 100 * channelIndex;
}

std::vector<ListenerBinding> ListenerPlan(int channelIndex) {
  std::vector<ListenerBinding> plan;
  if (channelIndex == kAllChannels) {
    for (int s : kPerChannelSuffixes) {
      int port = ChannelPort(0, s);
      plan.push_back({"p" + std::to_string(port), port, port});
    }
    for (int ch = 2; ch <= kChannelCount; ++ch)
      for (int s : kPerChannelSuffixes) {
        int port = ChannelBase(ch) + s;
        plan.push_back({PerChannelName(ch, s), port, port});
      }
  } else {
    for (int design = 6711; design <= 6750; ++design)
      plan.push_back({"p" + std::to_string(design), design, ListenerPortFor(design, channelIndex)});
  }
  AppendFixed(plan);
  return plan;
}

std::optional<std::uint32_t> ParseIpv4(std::string_view text) {
  std::uint32_t value = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    if (p == end || *p < '0' || *p > '9') return std::nullopt;
    unsigned n = 0;
    auto [next, ec] = std::from_chars(p, end, n);
    if (ec != std::errc() || n > 255 || next - p > 3) return std::nullopt;
    value = (value << 8) | n;
    p = next;
  }
  if (p != end) return std::nullopt;
  return value;
}

std::string FormatIpv4(std::uint32_t a) {
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
         std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255);
}

std::optional<std::string> DirectedBroadcast(std::string_view address, std::string_view mask) {
  auto a = ParseIpv4(address);
  auto m = ParseIpv4(mask);
  if (!a || !m) return std::nullopt;
  return FormatIpv4(*a | ~*m);
}

}  // namespace scriv

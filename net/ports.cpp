// Port map, listener plan and address helpers.
#include "net/ports.h"

#include "core/ipv4.h"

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
  for (int p = ChannelPort(0, 11); p <= ChannelPort(0, 50); ++p)
    names.push_back("p" + std::to_string(p));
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
    for (int design = ChannelPort(0, 11); design <= ChannelPort(0, 50); ++design)
      plan.push_back({"p" + std::to_string(design), design, ListenerPortFor(design, channelIndex)});
  }
  AppendFixed(plan);
  return plan;
}

std::optional<std::string> DirectedBroadcast(std::string_view address, std::string_view mask) {
  auto a = Ipv4::Parse(address);
  auto m = Ipv4::Parse(mask);
  if (!a || !m) return std::nullopt;
  return Ipv4::Broadcast(*a, *m).ToString();
}

}  // namespace scriv

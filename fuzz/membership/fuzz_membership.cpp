// Membership datagrams on arbitrary bytes: the announcement and leave-notice readers, and a
// session of datagrams fed through intake on the member-search, join, leave and typing ports.
// Besides crashes it checks the properties the participant list relies on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "core/codec.h"
#include "core/text.h"
#include "net/participation.h"
#include "tests/net/net_fakes.h"

#include "fuzz/fuzz_check.h"

namespace {

bool IsValidUtf8(std::string_view s) { return scriv::SanitizeUtf8(s) == s; }

void CheckAnnouncement(const scriv::Announcement& a) {
  for (const std::string* f : {&a.address, &a.addressee, &a.name, &a.kind}) {
    Check(scriv::Utf8Length(*f) <= scriv::kAnnouncementFieldChars);
    Check(IsValidUtf8(*f));
  }
  Check(std::all_of(a.number.begin(), a.number.end(), [](char c) { return c >= '0' && c <= '9'; }));
}

// The participation domain as the tests wire it (tests/net/net_fakes.h), but with a sink and a
// binder that keep nothing: every input binds anew, and the statuses and bindings the test fakes
// store (a hundred strings for all channels) are not looked at here. The participation code runs
// the same: the binder still reports every binding to the domain's progress.
struct QuietSink : scriv::MainSink {
  void setStatus(const std::string&) override {}
  void appendLogPane(const std::string&) override {}
  void clearLogPane() override {}
  void addErrorLine(const std::string&) override {}
  void setRecordingName(const scriv::RecordingName&) override {}
};

struct QuietBinder : scriv::ListenerBinder {
  void closeAll() override {}
  std::optional<std::size_t> bind(const std::string&, const std::vector<scriv::ListenerBinding>& plan,
                                  Progress& progress) override {
    for (const auto& b : plan) progress.beforeBind(b);
    return std::nullopt;
  }
};

struct Fixture {
  scriv::test::FakeClock clock;
  scriv::CaptureLog log{clock};
  scriv::test::RecordingPrompt prompt;
  scriv::test::RecordingSender sender{clock};
  QuietSink sink;
  scriv::test::FakeAddresses addresses;
  QuietBinder binder;
  scriv::test::FakeCapture capture;
  scriv::test::FakeLink link;
  scriv::test::FakeReplay replay;
  scriv::test::FakeVoice voice;
  scriv::Participation net{log, prompt, env(), [](std::string_view t) { return std::string(t); }};

  scriv::NetEnvironment env() {
    scriv::NetEnvironment e;
    e.sender = &sender;
    e.sink = &sink;
    e.addresses = &addresses;
    e.binder = &binder;
    e.capture = &capture;
    e.link = &link;
    e.replay = &replay;
    e.voice = &voice;
    return e;
  }
  // As BasicNetFixture::bind: selects 192.168.0.20 on the channel and group and binds.
  void bind(int channel, int group) {
    net.setReady(true);
    net.AddressesChanged({"192.168.0.20"});
    net.setChannelIndex(channel);
    net.setGroupIndex(group);
    net.SelectAddressEntry(1);
    sender.sent.clear();
  }
  void startRecording() {
    log.ResetTimeBase();
    log.setRecording(true);
  }
};

constexpr int kSuffixes[] = {18, 22, 24, 21, 11, 19};
const char* const kPeers[] = {"192.168.0.5", "192.168.0.6", "192.168.0.20", "10.1.2.3"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const unsigned mode = data[0];

  // The readers alone, on the decoded text.
  const std::string text = scriv::DecodeCp932(bytes.substr(1));
  CheckAnnouncement(scriv::ParseAnnouncement(text, true));
  CheckAnnouncement(scriv::ParseAnnouncement(text, false));
  const scriv::LeaveNotice n = scriv::ParseLeaveNotice(text);
  Check(IsValidUtf8(n.address) && IsValidUtf8(n.name));

  // A session: datagrams separated by zero bytes; each one's first byte picks the port's
  // suffix, the channel and the peer. The mode byte picks the own channel (or all channels)
  // and group, and whether the session records.
  Fixture f;
  f.bind(static_cast<int>(mode % 13), static_cast<int>((mode >> 4) % 4));
  if (mode & 0x80) f.startRecording();
  std::string_view rest = bytes.substr(1);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\0'), rest.size());
    const std::string_view d = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (d.empty()) continue;
    const unsigned pick = static_cast<unsigned char>(d[0]);
    const int port = scriv::ChannelPort(static_cast<int>(pick / 6 % 12), kSuffixes[pick % 6]);
    f.net.OnChannelDatagram(d.substr(1), kPeers[pick / 72 % 4], port);
  }
  // The participant list stays sorted, "address=name" entries with one entry per address.
  const auto& list = f.net.joinList();
  Check(std::is_sorted(list.begin(), list.end()));
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::size_t eq = list[i].find('=');
    Check(eq != std::string::npos && eq > 0);
    Check(IsValidUtf8(list[i]));
    for (std::size_t j = 0; j < i; ++j)
      Check(list[j].substr(0, list[j].find('=')) != list[i].substr(0, eq));
  }
  // Answers stay within their capacity.
  for (const auto& s : f.sender.sent) Check(scriv::Utf8Length(s.text) <= scriv::kAnswerChars);
  return 0;
}

// The replay loader on arbitrary .cap text: the file is read as the program reads it, the
// capture log becomes the play data list and the timeline tables are built, then the same list
// is processed again. The first input byte sets the loader's options. Besides crashes and
// sanitizer reports (a time out of an integer's range, say) it checks the tables' shape.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/cap_file.h"
#include "core/prompt.h"
#include "core/datagram_sender.h"
#include "replay/play_data.h"
#include "replay/replay_engine.h"

#include "fuzz/fuzz_check.h"

namespace {

// The engine keeps the position; nothing is sent while loading.
struct NoSender : scriv::DatagramSender {
  bool sendDatagram(std::string_view, const std::string&, int, bool, int) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned pick = data[0];
  const scriv::LineStore log =
      scriv::ParseCapText(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  scriv::PlayData play;
  scriv::ForwardingLists fwd;
  scriv::DecliningPrompt prompt;
  scriv::PlayDataLoader loader(play, fwd);
  loader.prompt = &prompt;
  loader.captureLog = &log;
  NoSender sender;
  scriv::ReplayEngine engine(play, sender);
  scriv::ConnectLoaderToEngine(loader, engine);
  loader.options.SelectCH = pick & 1;
  loader.options.UseCh = static_cast<int>(pick >> 4) % 12;
  loader.options.InputStartTime = pick & 2;
  loader.options.InputwithESC = pick & 4;
  loader.options.InputUser_Anonymous = pick & 8;
  if (pick & 0x40) {
    fwd.EnabledFwd = true;
    fwd.FwdList.set("192.168.0.5", "10.0.0.9");
    fwd.FwdList.set("192.168.0.50", "10.0.0.1");
  }
  if (pick & 0x80) {
    loader.options.RecPlayDualMode = true;
    loader.options.IPAddrIndex = 1;
    loader.options.IPAddrText = "192.168.0.20";
  }

  for (bool fromLog : {true, false}) {
    const bool ok = loader.LoadPlayData(fromLog);
    Check(play.PlayPosMax >= 0);
    Check(engine.playPos() >= 0 && engine.playPos() <= play.PlayPosMax);
    if (ok) {
      // Row 0 of each table holds the titles.
      Check(!play.TimeList2.empty());
      Check(!play.ColorList.empty());
      Check(play.lines.size() <= log.size());
    }
  }
  return 0;
}

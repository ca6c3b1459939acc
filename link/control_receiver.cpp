#include "link/control_receiver.h"

#include "core/codec.h"
#include "link/start_folder_name.h"

namespace scriv {

namespace {

struct Muted {
  explicit Muted(LinkRole& r) : role(r) { role.muteBroadcasts(); }
  ~Muted() { role.unmuteBroadcasts(); }
  LinkRole& role;
};

struct Running {
  explicit Running(bool& f) : flag(f) { flag = true; }
  ~Running() { flag = false; }
  bool& flag;
};

}  // namespace

std::string RefusedFileNameLine(std::string_view word, std::string_view name,
                                std::string_view why) {
  return "Link::p5576UDPRead / 開始フォルダ外のファイル名のため実行しません。 data=" +
         std::string(word) + std::string(name) + " (" + std::string(why) + ")";
}

ControlReceiver::ControlReceiver(LinkRole& role, ControlActions& actions,
                                 ControlReceiverConfig config)
    : role_(role), actions_(actions), config_(std::move(config)) {}

void ControlReceiver::OnDatagram(std::string_view bytes, const std::string& peer,
                                 const std::string& ownAddress,
                                 std::chrono::steady_clock::time_point arrival) {
  ++received_;
  if (!role_.linkingEnabled()) {
    role_.takeReceiverRole();
    return;
  }
  if (!ownAddress.empty() && peer == ownAddress) return;
  std::vector<ControlCommand> matched = MatchControl(DecodeCp932(bytes));
  for (ControlCommand& c : matched) {
    if (queue_.size() >= config_.capacity) {
      ++dropped_;
      if (!dropReported_) {
        dropReported_ = true;
        actions_.errorLine(
            "Link::p5576UDPRead / 制御コマンドが多すぎるため、実行できないものを破棄しました。");
      }
      continue;
    }
    const bool wasEmpty = queue_.empty();
    queue_.push_back({std::move(c), arrival});
    if (wasEmpty && onQueued) onQueued();
  }
}

std::size_t ControlReceiver::RunQueued(std::size_t max) {
  if (running_) return 0;
  std::size_t ran = 0;
  while (ran < max && !queue_.empty()) {
    Queued q = std::move(queue_.front());
    queue_.pop_front();
    Run(q.command);
    ++ran;
    if (onRan) onRan(q.command, q.arrival);
  }
  if (queue_.empty()) dropReported_ = false;
  return ran;
}

void ControlReceiver::Run(const ControlCommand& c) {
  Running running(running_);
  Muted muted(role_);
  using A = ControlAction;
  if (NamesStartFolderFile(c.action)) {
    const StartFolderFile file = ResolveStartFolderFile(config_.startFolder, c.argument);
    if (!file.ok()) {
      actions_.errorLine(RefusedFileNameLine(ControlWord(c.action), c.argument, file.refusal));
      return;
    }
    switch (c.action) {
      case A::OpenFile: actions_.openFile(file.path, c.argument); break;
      case A::SaveFile: actions_.saveFile(file.path, c.argument); break;
      default: actions_.analyzeScript(file.path); break;
    }
    return;
  }
  switch (c.action) {
    case A::TakeReceiverRole: role_.takeReceiverRole(); break;
    case A::Join: actions_.join(); break;
    case A::Leave: actions_.leave(); break;
    case A::Save: actions_.saveWithoutDialog(); break;
    case A::OpenReplayWindow: actions_.openReplayWindow(); break;
    case A::Stop: actions_.stop(); break;
    case A::Open: actions_.loadWithoutDialog(); break;
    case A::Record:
      actions_.setPlaceholderFileName();
      actions_.clear();
      actions_.record();
      break;
    case A::Clear:
      actions_.setPlaceholderFileName();
      actions_.clear();
      break;
    case A::ReplayStop: actions_.replayStop(); break;
    case A::ReplayReload: actions_.replayReload(); break;
    case A::ReplayPlay: actions_.replayPlay(); break;
    case A::ShowMonitor: actions_.showMonitor(); break;
    case A::OpenAnalysis: actions_.openAnalysis(); break;
    case A::OpenView: actions_.openView(); break;
    case A::Draw: actions_.draw(); break;
    case A::ReplaySave: actions_.replaySave(); break;
    case A::FileProperties: actions_.fileProperties(); break;
    case A::RawOn: actions_.rawOn(); break;
    case A::RawOff: actions_.rawOff(); break;
    case A::Analyze: actions_.analyze(); break;
    case A::AnalyzeEx: actions_.analyzeEx(); break;
    case A::MarkBegin: actions_.markBegin(c.argument); break;
    case A::MarkOneSecond: actions_.markOneSecond(c.argument); break;
    case A::MarkFiveSeconds: actions_.markFiveSeconds(c.argument); break;
    case A::MarkEnd: actions_.markEnd(); break;
    case A::Speed: actions_.setSpeed(ControlNumber(c.argument)); break;
    case A::Position: actions_.setPosition(ControlNumber(c.argument)); break;
    case A::HeaderRecord: {
      const MemArgument m = ParseMemArgument(c.argument);
      actions_.headerRecord(m.address, m.text);
      break;
    }
    default: break;
  }
}

}  // namespace scriv

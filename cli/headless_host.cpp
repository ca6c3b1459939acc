#include "cli/headless_host.h"
#include "cli/wake_fd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <ctime>
#include <iostream>
#include <thread>

#include "cli/args.h"
#include "core/atomic_file.h"
#include "core/cap_file.h"
#include "core/codec.h"
#include "core/crash_journal.h"
#include "core/protocol.h"
#include "link/control_sender.h"
#include "link/recording_ops.h"

#include "net/udp.h"

namespace scriv::cli {

bool HeadlessPrompt::askYesNo(const std::string&, const std::string&, PromptIcon, bool) {
  return true;
}

void HeadlessPrompt::message(const std::string& caption, const std::string& text, PromptIcon icon) {
  if (icon == PromptIcon::Error || icon == PromptIcon::Warning)
    failures_.push_back(caption + ": " + text);
}

std::vector<std::string> HeadlessPrompt::TakeFailures() {
  std::vector<std::string> out;
  out.swap(failures_);
  return out;
}

void HeadlessSink::setStatus(const std::string& text) {
  status_ = text;
  if (onLine) onLine(text);
}
void HeadlessSink::appendLogPane(const std::string& line) {
  if (onLine) onLine(line);
}
void HeadlessSink::addErrorLine(const std::string& line) {
  if (onLine) onLine(line);
}
void HeadlessSink::waitMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
void HeadlessSink::runLater(int ms, std::function<void()> fn) {
  later_.emplace(Clock::now() + std::chrono::milliseconds(std::max(ms, 0)), std::move(fn));
}
std::optional<HeadlessSink::Clock::time_point> HeadlessSink::nextDue() const {
  if (later_.empty()) return std::nullopt;
  return later_.begin()->first;
}
void HeadlessSink::RunDue(Clock::time_point now) {
  while (!later_.empty() && later_.begin()->first <= now) {
    std::function<void()> fn = std::move(later_.begin()->second);
    later_.erase(later_.begin());
    fn();
  }
}

// What a linked recorder without windows runs for its master's words: recording control,
// membership, header and mark records, and saving or loading files of the start folder. The
// windows' words (replay, analysis, views) have nothing to act on here.
class HeadlessHost::LinkedActions : public ControlActions, public MarkHost {
 public:
  explicit LinkedActions(HeadlessHost& host) : host_(host), marks_(*this) {}

  void join() override { host_.participation().JoinGroup(); }
  void leave() override { host_.participation().LeaveGroup(); }
  void saveWithoutDialog() override { host_.recording().SaveRecording(false); }
  void stop() override { host_.recording().StopRecording(); }
  void loadWithoutDialog() override { host_.recording().LoadRecording(false); }
  void setPlaceholderFileName() override {
    host_.recording().setCurrentFileName(kPlaceholderFileName);
  }
  void clear() override { host_.recording().ClearRecording(); }
  void record() override { host_.recording().StartRecording(); }
  void markBegin(const std::string& label) override {
    label_ = label;
    marks_.Begin(label_);
  }
  void markOneSecond(const std::string& label) override {
    label_ = label;
    marks_.OneSecond(label_);
  }
  void markFiveSeconds(const std::string& label) override {
    label_ = label;
    marks_.FiveSeconds(label_);
  }
  void markEnd() override { marks_.End(label_); }
  void openFile(const std::filesystem::path& file, const std::string&) override {
    host_.recording().setOpenFileName(file.string());
    host_.recording().LoadRecording(false);
  }
  void saveFile(const std::filesystem::path& file, const std::string& name) override {
    RecordingControl& rec = host_.recording();
    rec.setSaveFileName(file.string());
    host_.prompt_.TakeFailures();
    rec.SaveRecording(false);
    for (const std::string& f : host_.prompt_.TakeFailures()) errorLine(f);
    const std::string shown = ForceCapExtension(name);
    rec.setCurrentFileName(shown);
    host_.sink_.setRecordingName({RecordingName::Kind::File, shown});
    if (host_.sink_.onLine) host_.sink_.onLine("linked save: " + file.string());
  }
  void headerRecord(const std::string& address, const std::string& text) override {
    host_.participation().RecordDatagram(address, kHeaderPort, text);
  }
  void errorLine(const std::string& line) override {
    // Always on stderr: a refused word is something the operator must see.
    std::cerr << "scrivlog-cli: " << DisplayText(line) << "\n";
  }

  // MarkHost: the receiver never holds the master role here, so nothing is sent.
  void sendControl(const std::string& word) override { host_.participation().SendControl(word); }
  void recordDatagram(const std::string& source, int port, const std::string& text) override {
    host_.participation().RecordDatagram(source, port, text);
  }
  int channelIndex() const override { return host_.participation().channelIndex(); }
  void showMarkOpen(bool) override {}
  void setTimerInterval(int ms) override { intervalMs_ = ms; }
  void setTimerEnabled(bool on) override {
    // A new generation cancels the pending firing of the one before.
    const std::uint64_t generation = ++timerGeneration_;
    if (!on) return;
    host_.sink_.runLater(intervalMs_, [this, generation] {
      if (generation == timerGeneration_) marks_.End(label_);
    });
  }

 private:
  HeadlessHost& host_;
  RecordingMarks marks_;
  std::string label_ = kDefaultMarkLabel;
  int intervalMs_ = 1000;
  std::uint64_t timerGeneration_ = 0;
};

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

HeadlessHost::HeadlessHost(HeadlessOptions options) : options_(std::move(options)) {
  sink_.onLine = options_.onLine;
  RecorderServices services;
  services.sink = &sink_;
  services.negativeTime = [this] {
    if (sink_.onLine) sink_.onLine("warning: the elapsed time came out negative");
  };
  services.link = &link_;
  services.directCapture = std::move(options_.directCapture);
  options_.directCapture.reset();
  RecordingConfig config;
  config.autoSaveAtStop = false;
  if (!options_.dataFolder.empty()) {
    config.dataFolder = options_.dataFolder;
    config.journal = true;
  }
  session_ = std::make_unique<RecorderSession>(prompt_, std::move(services), std::move(config));
  Participation& net = session_->participation();
  net.setReady(true);
  net.setChannelIndex(options_.channelIndex);
  net.setGroupIndex(options_.groupIndex);
  net.setUserName(options_.userName);
  // Words go out as a master's would (this host never takes the master role by itself).
  link_.setBroadcaster(
      [this](const std::string& word) { ControlBroadcaster(session_->network()).Send(word); });
  if (options_.linked) {
    link_.setLinking(true);
    actions_ = std::make_unique<LinkedActions>(*this);
    ControlReceiverConfig rc;
    rc.startFolder = options_.startFolder;
    receiver_ = std::make_unique<ControlReceiver>(link_, *actions_, rc);
    session_->setControlHandler([this](const UdpDatagram& d) {
      if (d.localPort == kControlPort)
        receiver_->OnDatagram(d.payload, d.senderAddress, participation().ownAddress(), d.arrival);
    });
    if (sink_.onLine)
      receiver_->onRan = [this](const ControlCommand& c, Clock::time_point arrival) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - arrival).count();
        char text[64];
        std::snprintf(text, sizeof text, " acted on %.3f ms after arrival", ms);
        sink_.onLine("linked: " + std::string(ControlWord(c.action)) + text);
      };
  }
}

HeadlessHost::~HeadlessHost() = default;

bool HeadlessHost::RunControlWords() {
  if (!receiver_) return false;
  constexpr std::size_t kWordsPerTurn = 32;
  receiver_->RunQueued(kWordsPerTurn);
  return receiver_->pending() > 0;
}

void HeadlessHost::Bind() {
  if (options_.address.empty()) return;
  if (!IsIpv4Address(options_.address)) throw HostError("not an IPv4 address: " + options_.address);
  std::vector<std::string> addresses;
  for (const LocalIpv4& row : LocalIpv4Table()) addresses.push_back(row.address);
  if (std::find(addresses.begin(), addresses.end(), options_.address) == addresses.end())
    throw HostError("this machine has no address " + options_.address);
  Participation& net = session_->participation();
  net.AddressesChanged(addresses);
  const auto& entries = net.addressEntries();
  const auto it = std::find(entries.begin(), entries.end(), options_.address);
  net.SelectAddressEntry(static_cast<int>(it - entries.begin()));
  prompt_.TakeFailures();
  if (net.networkUnavailable()) {
    std::string reason = session_->network().lastBindError().message;
    throw HostError(std::string(kBindFailCaption) + " " + sink_.status() +
                    (reason.empty() ? "" : " (" + reason + ")"));
  }
}

void HeadlessHost::StartRecording() {
  // What came before the start is intake's, not the recording's.
  Pump();
  session_->recording().StartRecording();
}

void HeadlessHost::StopRecording() {
  session_->recording().StopRecording();
  session_->participation().LeaveGroup();
}

std::string HeadlessHost::Save(const std::string& path) {
  prompt_.TakeFailures();
  session_->recording().setSaveFileName(path);
  session_->recording().SaveRecording(false);
  std::vector<std::string> failures = prompt_.TakeFailures();
  if (!failures.empty()) throw HostError(failures.front());
  return CapOutputPath(path);
}

std::string HeadlessHost::SaveOrRescue(const std::string& path) {
  try {
    return Save(path);
  } catch (const HostError& e) {
    std::string first = e.what();
    // The box text: "エラー: ファイルを保存できませんでした。\r\n<reason>[\r\n...]"; keep the
    // reason.
    const std::size_t br = first.find("\r\n");
    std::string reason = br == std::string::npos ? first : first.substr(br + 2);
    const std::size_t br2 = reason.find("\r\n");
    if (br2 != std::string::npos) reason.resize(br2);
    std::string message = "the recording was not written to " + path + ": " + reason;
    if (!options_.dataFolder.empty()) {
      std::time_t now = std::time(nullptr);
      std::tm t{};
      localtime_r(&now, &t);
      const std::string rescue = AutoSaveFileName(options_.dataFolder, t);
      bool rescued = false;
      try {
        Save(rescue);
        rescued = true;
      } catch (const HostError&) {
      }
      if (rescued) throw HostError(message + "; it was saved to " + rescue + " instead");
    }
    if (const CrashJournal* j = session_->recording().journal(); j && !j->failed())
      throw HostError(message + "; it is kept in the journal " + j->path() +
                      " (scrivlog-cli recover -o FILE saves it)");
    throw HostError(message);
  }
}

void HeadlessHost::Pump() {
  handled_ += session_->DispatchWaiting();
  while (RunControlWords()) {
  }
}

void HeadlessHost::AddWakeSource(int fd, std::function<void()> onReadable) {
  wakeSources_.emplace_back(fd, std::move(onReadable));
}

namespace {
// Milliseconds from now to t, rounded up, at least 0 and at most `cap`.
int MillisecondsUntil(std::chrono::steady_clock::time_point t, int cap) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(t - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, cap));
}
}  // namespace

bool HeadlessHost::RunUntil(std::optional<std::chrono::steady_clock::time_point> deadline,
                            int stopFd) {
  using Clock = std::chrono::steady_clock;
  constexpr int kLongestWaitMs = 1000;
  std::vector<pollfd> fds;
  bool stopped = false;
  for (;;) {
    if (deadline && Clock::now() >= *deadline) break;
    int timeoutMs = kLongestWaitMs;
    if (deadline) timeoutMs = MillisecondsUntil(*deadline, timeoutMs);
    if (auto due = sink_.nextDue()) timeoutMs = MillisecondsUntil(*due, timeoutMs);
    if (receiver_ && receiver_->pending() > 0) timeoutMs = 0;
    fds.clear();
    fds.push_back(Readable(session_->network().listeners().wakeFd()));
    for (const auto& [fd, fn] : wakeSources_) fds.push_back(Readable(fd));
    if (stopFd >= 0) fds.push_back(Readable(stopFd));
    const int n = PollFds(fds.data(), fds.size(), timeoutMs);
    if (n < 0 && errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (n > 0 && stopFd >= 0 && (fds.back().revents & POLLIN)) {
      stopped = true;
      break;
    }
    sink_.RunDue(Clock::now());
    if (n <= 0) {
      RunControlWords();
      continue;
    }
    // One chunk per turn: the stop request and the deadline are looked at between chunks.
    if (fds[0].revents & POLLIN) handled_ += session_->DispatchDatagrams();
    RunControlWords();
    for (std::size_t i = 0; i < wakeSources_.size(); ++i)
      if (fds[i + 1].revents & POLLIN) wakeSources_[i].second();
  }
  // What arrived before the stop is handled, and the answers it asked for go out when due.
  session_->network().listeners().Flush(std::chrono::milliseconds(50));
  Pump();
  while (auto due = sink_.nextDue()) {
    std::this_thread::sleep_until(*due);
    sink_.RunDue(Clock::now());
  }
  return stopped;
}

std::string CheckRecordingOutput(const std::string& out) {
  std::string target;
  try {
    target = CapOutputPath(out);
  } catch (const FileError& e) {
    throw UsageError(std::string("-o: ") + e.what());
  }
  try {
    CheckWritableTarget(target);
  } catch (const FileError& e) {
    throw HostError(std::string("-o: ") + e.what());
  }
  return target;
}

void MentionOrphanedJournals(const std::string& dataFolder) {
  if (dataFolder.empty()) return;
  for (const OrphanedJournal& j : FindOrphanedJournals(dataFolder))
    std::cerr << "scrivlog-cli: a recording whose process died left its journal " << j.path << " ("
              << j.records << " records); scrivlog-cli recover -o FILE saves it\n";
}

std::optional<int> ParseChannel(const std::string& text) {
  if (text == "all" || text == "ALL") return kAllChannels;
  if (text.empty() || text.size() > 2 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int n = std::stoi(text);
  if (n < 1 || n > 12) return std::nullopt;
  return n - 1;
}

std::optional<int> ParseGroup(const std::string& text) {
  std::string t = text;
  const std::string suffix = "班";
  if (t.size() > suffix.size() && t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0)
    t.resize(t.size() - suffix.size());
  if (t.size() != 1) return std::nullopt;
  char c = t[0];
  if (c >= 'a' && c <= 'l') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'L') return std::nullopt;
  return c - 'A';
}

}  // namespace scriv::cli

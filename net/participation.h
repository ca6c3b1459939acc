#pragma once
// Participation in a Mojiren work group: address selection and the listener set, the
// membership protocol (join, answers, leave, the participant list `JoinList`), and intake
// (`RecordDatagram`, its filters, the input monitor list and reading records, the Kumomo
// and Sorano listeners, the allow list and the mode check boxes).
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/capture_log.h"
#include "core/text.h"
#include "core/prompt.h"
#include "core/text.h"
#include "net/net_env.h"
#include "net/ports.h"

namespace scriv {

// ---- Membership datagrams --------------------------------------------------------------

inline constexpr const char* kDefaultUserName = "通信記録";
inline constexpr const char* kNullAddress = "(null)";
// Capacities of intake's text buffers, in characters.
inline constexpr std::size_t kAnnouncementFieldChars = 99;
inline constexpr std::size_t kTypingTextChars = 999;
inline constexpr std::size_t kKumomoTextChars = 1199;
inline constexpr std::size_t kAnswerChars = 199;
// How long a member answer waits before it goes out.
inline constexpr int kAnswerDelayMs = 50;

std::string BuildJoinRequest(std::string_view address, std::string_view name, long group);
// Member answer; the own name is cut so that the whole stays within kAnswerChars.
std::string BuildMemberAnswer(std::string_view from, std::string_view to, std::string_view name);
std::string BuildPartnerAnswer(std::string_view from, std::string_view to, std::string_view name);
std::string BuildLeaveNotice(std::string_view address, std::string_view name);

struct Announcement {
  std::string address;
  std::string addressee;  // empty for x22 requests
  std::string name;
  std::string kind;    // "Req" or "Ans"
  std::string number;  // leading digits of the fifth (x22: fourth) field
};
// Splits an announcement at commas; withAddressee for x18, without for x22. Fields are cut
// to kAnnouncementFieldChars; missing fields stay empty.
Announcement ParseAnnouncement(std::string_view text, bool withAddressee);

struct LeaveNotice {
  std::string address;
  std::string name;
};
LeaveNotice ParseLeaveNotice(std::string_view text);

inline constexpr const char* kStatusNoNetwork =
    "現在、通信ができません。IPアドレスを選択しなおしてください。";
inline constexpr const char* kSelectAddressText =
    "IPアドレスを選択し、通信できる状態にしてください。";

// ---- The participation domain -----------------------------------------------------------

struct IntakeOptions {
  bool filterIPEnable = false;           // FilterIPEnable
  std::vector<std::string> whiteIPList;  // WhiteIPList, unsorted
  bool noRecord6712 = false;             // NoRecord6712
  bool yomiRecDisable = true;            // YomiRecDisable
  bool useKumomo = false;                // UseKumomo
  bool useSorano = false;                // UseSorano
  bool onlyOwnInput = false;             // OnlyOwnInput
  bool recPlayDualMode = false;          // RecPlayDualMode
  bool voxbridgeMode = false;            // VoxbridgeMode
  bool adjustFinalPoint = false;         // the input monitor's AdjustFinalPoint
};

class Participation {
 public:
  using ReadingFn = std::function<std::string(std::string_view)>;

  // The reading function defaults to GetReading (core/mecab_reading.h).
  Participation(CaptureLog& log, Prompt& prompt, const NetEnvironment& env, ReadingFn reading = {});

  // ---- Address and channel selection ----
  void setReady(bool ready) { ready_ = ready; }
  // IPAddr's entries: "【通信OFF】" followed by the local addresses.
  const std::vector<std::string>& addressEntries() const { return ipAddrItems_; }
  int addressIndex() const { return ipAddrIndex_; }
  // Selects an entry without binding (start-up, tests); -1 selects nothing.
  void setAddressIndex(int index) { ipAddrIndex_ = index; }
  // The text of the selected entry ("" when nothing is selected).
  std::string addressText() const;
  // Selects an entry and binds the listener set on it (or closes it for "【通信OFF】"), then
  // joins the group.
  void SelectAddressEntry(int index);
  void SelectAddressEntry() { SelectAddressEntry(ipAddrIndex_); }
  void SelectChannel(int index);
  void SelectGroup(int index);
  // The machine's address list changed: rebuilds the entries with nothing selected.
  void AddressesChanged(const std::vector<std::string>& addresses);

  int channelIndex() const { return channelIndex_; }
  void setChannelIndex(int index) { channelIndex_ = index; }
  bool allChannels() const { return channelIndex_ == kAllChannels; }
  int groupIndex() const { return groupIndex_; }
  void setGroupIndex(int index) { groupIndex_ = index; }
  const std::string& userName() const { return userName_; }
  void setUserName(std::string name) { userName_ = std::move(name); }
  // The selected IPAddr entry's text ("" when nothing is selected).
  std::string selectedAddressText() const {
    return ipAddrIndex_ >= 0 && static_cast<std::size_t>(ipAddrIndex_) < ipAddrItems_.size()
               ? ipAddrItems_[static_cast<std::size_t>(ipAddrIndex_)]
               : std::string();
  }
  // The own address: the selected entry of the address list, or, while a direct capture runs,
  // the address of the capture card (the list then reads "【通信OFF】").
  std::string ownAddress() const;
  // A direct capture opened the card with this address: it becomes the own address and its
  // broadcast address is fixed as for a selected address ("IP確定" line).
  void DirectCaptureAddressFixed(const std::string& address);
  bool communicationOff() const { return ipAddrIndex_ == 0; }
  bool networkUnavailable() const { return networkUnavailable_; }
  const std::string& broadcastAddress() const { return broadcast_; }
  const std::string& plainBroadcastAddress() const { return plainBroadcast_; }
  bool workChEnabled() const { return workChEnabled_; }
  bool workGroupEnabled() const { return workGroupEnabled_; }

  // ---- Membership ----
  void JoinGroup();
  void LeaveGroup();
  // "address=name" entries, sorted.
  const std::vector<std::string>& joinList() const { return joinList_; }
  // The participant list as a replay load rebuilt it (its order kept); the lists are redrawn.
  void ReplaceJoinList(std::vector<std::string> entries) {
    joinList_ = std::move(entries);
    joinListSorted_ = false;
    sink_->listsChanged();
  }
  // The name of a listed address.
  std::optional<std::string> memberName(std::string_view address) const;

  // ---- Intake ----
  void RecordDatagram(const std::string& source, int port, const std::string& text);
  // A datagram of a work channel's port (code page 932 text), of the Kumomo listener and of
  // the Sorano listener, as it arrived.
  void OnChannelDatagram(std::string_view bytes, const std::string& peer, int localPort);
  void OnKumomoDatagram(std::string_view bytes, const std::string& peer);
  void OnSoranoDatagram(std::string_view bytes, const std::string& peer);

  void setClosing(bool closing) { closing_ = closing; }
  bool closing() const { return closing_; }
  const IntakeOptions& options() const { return options_; }
  // The intake options without the questions and windows of the mode check boxes.
  void setFilterIPEnable(bool on) { options_.filterIPEnable = on; }
  void setWhiteIPList(std::vector<std::string> list) { options_.whiteIPList = std::move(list); }
  void setNoRecord6712(bool on) { options_.noRecord6712 = on; }
  void setYomiRecDisable(bool on) { options_.yomiRecDisable = on; }
  void setOnlyOwnInput(bool on) { options_.onlyOwnInput = on; }
  void setRecPlayDualMode(bool on) { options_.recPlayDualMode = on; }
  void setVoxbridgeMode(bool on) { options_.voxbridgeMode = on; }
  void setAdjustFinalPoint(bool on) { options_.adjustFinalPoint = on; }
  // InputList rows (key, text in progress).
  const std::vector<std::pair<std::string, std::string>>& inputList() const { return inputList_; }

  // ---- Allow list and mode check boxes ----
  // Takes an allow-list entry into the edited address.
  void EditAllowedAddress(int index);
  // Adds the edited address to the allow list, or removes it (each field taken mod 256).
  void AllowEditedAddress();
  void DisallowEditedAddress();
  const std::array<int, 4>& editedAddress() const { return ipEdit_; }
  void setEditedAddress(const std::array<int, 4>& fields) { ipEdit_ = fields; }
  void ChooseKumomoMode(bool checked);
  void ChooseSoranoMode(bool checked);
  void ChooseOnlyOwnInput(bool checked);
  void ChooseRecPlayDualMode(bool checked);

  // ---- Linked control ----
  // Broadcasts a command word to the linked instances; nothing while not master.
  void SendControl(const std::string& word);

  CaptureKind directCapture() const { return capture_->running(); }
  CaptureLog& log() { return log_; }
  Prompt& prompt() { return prompt_; }
  MainSink& sink() { return *sink_; }
  const NetEnvironment& environment() const { return env_; }

 private:
  void computeBroadcastAddress(const std::string& address);
  void memberAnnouncement(const std::string& source, int port, const std::string& text);
  void memberLeave(int port, const std::string& text);
  void typingUpdate(const std::string& source, const std::string& text);
  void setMember(const std::string& address, const std::string& name);
  bool hasJoinEntry(std::string_view entry) const;
  int joinPortFrom() const;
  std::vector<int> channelPortsFor(int suffix) const;

  CaptureLog& log_;
  Prompt& prompt_;
  NetEnvironment env_;
  ReadingFn reading_;
  DatagramSender* sender_;
  MainSink* sink_;
  AddressTable* addresses_;
  ListenerBinder* binder_;
  CaptureHooks* capture_;
  LinkHooks* link_;
  ReplayHooks* replay_;

  bool ready_ = false;
  std::vector<std::string> ipAddrItems_{kCommunicationOff};
  int ipAddrIndex_ = 0;
  int channelIndex_ = 0;
  int groupIndex_ = 0;
  std::string userName_ = kDefaultUserName;
  bool networkUnavailable_ = true;
  std::string broadcast_;
  std::string plainBroadcast_;
  std::string captureAddress_;
  std::string boundAddress_;  // the address the listeners were last bound to
  bool closing_ = false;
  bool workChEnabled_ = true;
  bool workGroupEnabled_ = true;
  IntakeOptions options_;
  std::array<int, 4> ipEdit_{0, 0, 0, 0};
  std::vector<std::string> joinList_;
  // False while joinList_ holds a replay load's order: the next member found sorts it whole.
  bool joinListSorted_ = true;
  std::vector<std::pair<std::string, std::string>> inputList_;
  // Answers scheduled and not sent yet, each as the text of its datagrams: the same answer
  // asked for again meanwhile goes out once.
  std::set<std::string> pendingAnswers_;
  // Scheduled answers hold a weak reference: once this object is gone they send nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Default hooks for a NetEnvironment's null members.
CaptureHooks& NoCaptureHooks();
LinkHooks& NoLink();
ReplayHooks& NoReplay();
VoiceHooks& NoVoice();
RecordingOptionsHooks& DefaultRecordingOptions();

}  // namespace scriv

#include "capture/direct_capture.h"

#include <utility>

#include "core/ipv4.h"

namespace scriv {
namespace {

constexpr const char* kNoticeCaption = "補足";
constexpr const char* kStartNotice =
    "このモードは長所と短所（クセ）があります。\nある程度理解をした上で使うことを\nお勧めします。"
    "\r\n\r\n※入力状況を記録するにはMojirenを起動してください。";
constexpr const char* kOperationNotice =
    "このOKを押したあとに下記の操作をしてください。\r\n・Mojirenの「メンバーを探す」を２～３回度押"
    "す。"
    "\r\n・「(同じチャンネルの)他の入力班の全員へ送信する」にチェック";
constexpr const char* kDupNotice =
    "Windows7では記録が重複するため、重複対策をＯＮにしました。\r\n\r\n※１台での記録を想定している"
    "ことに注意してください。";
constexpr const char* kNoCardText =
    "通信が開始できません。原因を排除してください。\n考えられる原因：\n・Vista/"
    "7で、「管理者モード」での起動をしていない。\n・IPアドレスが設定されていない。";
constexpr const char* kPromiscuousText =
    "通信が開始できません。原因を排除してください。\n・「管理者モード」での起動をしていない。\n・NI"
    "Cがプロミスキャス対応していない。\n（特に無線LANは対応率が悪いです)"
    "\n\n有線LANをつないで試してみてください。";
constexpr const char* kOtherText =
    "通信が開始できません。原因を排除してください。\n考えられる原因：\n・Vistaで、「管理者モード」"
    "での起動をしていない。\n・カードが対応していない。\n・ファイアウォール等の設定の問題。";
constexpr const char* kStopped = "◆直接計測モードを終了しました。";

}  // namespace

DirectCapture::DirectCapture(RawCapture& raw, PcapCapture& pcap, Prompt& prompt, StatusSink& status,
                             DirectCaptureHooks hooks)
    : raw_(raw), pcap_(pcap), prompt_(prompt), status_(status), hooks_(std::move(hooks)) {}

void DirectCapture::showStartNotice() {
  prompt_.message(kNoticeCaption, kStartNotice, PromptIcon::Information);
}

void DirectCapture::RawOnClick() {
  if (hooks_.isMaster && hooks_.isMaster() && hooks_.sendControl) hooks_.sendControl("go_RawOn");
  if (raw_.running()) return;
  if (hooks_.selectCommunicationOff) hooks_.selectCommunicationOff();

  if (!useWinsock_) {
    if (pcap_.StartPcapCapture(true)) status_.status("◆直接計測(WinPCap)モードを開始しました。");
    if (!pcapNoticeShown_) {
      showStartNotice();
      pcapNoticeShown_ = true;
    }
    return;
  }

  const int code = raw_.OpenRawSocket();
  if (code == 0 && raw_.start()) {
    if (hooks_.ownAddressFixed) hooks_.ownAddressFixed(raw_.ownAddress());
    status_.status("◆直接計測(Win)モードを開始しました。");
    if (!rawNoticeShown_) {
      showStartNotice();
      prompt_.message("重要な操作について", kOperationNotice, PromptIcon::Information);
      rawNoticeShown_ = true;
    }
    if (windows7_) {
      if (hooks_.checkDupExcept) hooks_.checkDupExcept();
      prompt_.message("オプション", kDupNotice, PromptIcon::Information);
    }
    return;
  }

  raw_.stop();  // closes a socket opened before the failure
  status_.status("◆直接計測モードを開始できません");
  const char* text = kOtherText;
  if (raw_.cards().empty()) {
    text = kNoCardText;
  } else if (code == kRawErrorPromiscuousRefused) {
    text = kPromiscuousText;
  }
  prompt_.message("準備失敗(コード:" + std::to_string(code) + ")", text, PromptIcon::Error);
}

void DirectCapture::RawOffClick() {
  if (hooks_.isMaster && hooks_.isMaster() && hooks_.sendControl) hooks_.sendControl("go_RawOff");
  if (raw_.running()) {
    raw_.stop();
    status_.status(kStopped);
  }
  if (pcap_.running()) {
    pcap_.StopPcapCapture();
    status_.status(kStopped);
  }
}

std::vector<std::string> RawCapture::CardEntries(const std::vector<CaptureCard>& cards) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < cards.size(); ++i)
    entries.push_back(std::to_string(i) + ". ( " + Ipv4(cards[i].address).ToString() + " )");
  return entries;
}

std::vector<std::string> PcapCapture::DeviceEntries(const std::vector<PcapDevice>& devices) {
  std::vector<std::string> entries;
  for (const auto& d : devices) entries.push_back(d.description);
  return entries;
}

}  // namespace scriv

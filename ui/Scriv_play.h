#pragma once
// The Replay window: replays a capture log onto the LAN. Owns the ten balloon windows; the play
// data, the send engine and its send thread are the replay session's (session/replay_session.h,
// owned by ScrivWindows), whose bridge signals the window listens to. Handlers are split by
// concern: Scriv_play.cpp (controls, bridge wiring, tables), Scriv_play_ops.cpp (handlers).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/datagram_sender.h"
#include "core/line_store.h"
#include "net/net_env.h"
#include "replay/play_data.h"
#include "replay/play_marks.h"
#include "replay/replay_engine.h"
#include "ui/play_tables.h"
#include "ui/scriv_window.h"

class TScriv_Bal;
class TTPlayWnd;

namespace scriv {
class ReplayBridge;
class ReplaySession;
}  // namespace scriv

// The main window's GoPlayClick and Clear reach the Replay window through this.
class TTPlayWndReplayHooks : public scriv::ReplayHooks {
 public:
  explicit TTPlayWndReplayHooks(TTPlayWnd& w) : w_(w) {}
  bool replaying() const override;
  bool hasUnsavedChanges() const override;
  void stop() override;
  void play() override;
  void resetState() override;
  void clearUnsavedChanges() override;
  void setSpeedTo100() override;
  void showAndReload() override;
  void applyKumomoOptions() override;

 private:
  TTPlayWnd& w_;
};

class TTPlayWnd : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TTPlayWnd(ScrivWindows& all);
  ~TTPlayWnd() override;

  static constexpr int kBalloonCount = 10;
  TScriv_Bal& Balloon(int i) { return *balloons_.at(static_cast<std::size_t>(i)); }

  // Colour preset of the balloon background colour dialog (0x00BBGGRR).
  int ColorDialogColor() const { return colorDialogColor_; }
  void SetColorDialogColor(int c) { colorDialogColor_ = c; }

  // ---- Wiring (ScrivWindows sets these once the main window's network and log exist) ----
  // The socket every replayed datagram goes through; null drops them (sends fail and are logged).
  void SetSender(scriv::DatagramSender* sender);
  // The capture log that VReload loads.
  void SetCaptureLog(const scriv::LineStore* log);
  // The master's broadcast of a command word on the control port.
  std::function<void(const std::string&)> broadcastControl;
  // Directed broadcast address of the selected own address (default: from the address table).
  std::function<std::string(const std::string& ownAddress)> broadcastFor;
  // The main window's JoinWorkClick, which a load from the capture log runs (it joins the
  // work group on the network, so it is wired explicitly, never by default).
  std::function<void()> joinWork;
  // The main window reaches this window through these.
  scriv::ReplayHooks& Hooks() { return hooks_; }

  // ---- State ----
  bool Playing();
  bool Edited() const { return edited_; }
  void ClearEdited() { edited_ = false; }
  // The main window's Clear: not edited, the load warnings may show again, position 0.
  void ResetState();
  // The play data of the last load (the session's snapshot; valid until the next load).
  const scriv::PlayData& Data() const;

  // ---- Handlers ----
  void VPlayClick();
  void VStopClick();
  void VReloadClick();
  void LoadPlayData(bool fromCaptureLog);
  void PlayPosChange();
  void PlaySpeedChange();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button7Click();
  void TimeList2SelectCell(int row);
  void InputLineListSelectCell(int row);
  void ColorListMouseDown(int row, int column);
  void S1Click();
  void E1Click();
  void A1Click();
  void D1Click();
  void F1Click();
  void DatSaveClick();
  void FilePropertyClick();
  void GoAnaClick();
  void GoViewClick();
  void Button1Click();
  void Button2Click();
  void Button6Click();
  void Button8Click();
  void Button9Click();
  void Button10Click();
  void Button11Click();
  void BalShowTimeChange();
  void VBroadcastEnabledClick();
  void IgnoreAddGroupClick();
  void EnabledRubiClick() { ApplyOptions(); }
  void EnabledColorClick() { ApplyOptions(); }
  void Send8mon_ClientClick() { ApplyOptions(); }
  void InputStartTimeClick();
  void ListLockClick() {}
  void BalCheckClick() { ApplyOptions(); }
  void BalWnd_ModeChange() {}
  void InputUser_AnonymousClick() {}
  void UpdateControls() override;
  // Hands the send settings of this window and the participation state (own address, network
  // availability, direct capture, the main window's modes) to the engine; the main window
  // calls it when they change.
  void ApplyOptions();
  // Shows the play data's tables, lists and position again (after every load and data edit).
  void RefreshTables();

  // ---- Controls ----
  QPushButton* VPlay;
  QPushButton* VStop;
  QPushButton* VReload;
  QPushButton* DatSave;
  QPushButton* Button1;
  QPushButton* GoAna;
  QPushButton* GoView;
  QPushButton* Button2;
  QPushButton* Button6;
  QPushButton* FileProperty;
  QSlider* PlayPos;
  QPushButton* Button3;
  QLabel* PlayTime;
  QLabel* NextViewData;
  QPushButton* Button4;
  QPushButton* Button5;
  QPushButton* Button7;
  QTableView* TimeList2;  // over timeListModel_
  QMenu* PopupMenu1;
  QAction* F1;
  QAction* S1;
  QAction* E1;
  QAction* A1;
  QAction* D1;
  QTableView* InputLineList;  // over inputLineModel_
  QTableWidget* ColorList;
  QTabWidget* PageControl1;
  QCheckBox* VBroadcastEnabled;
  QCheckBox* IgnoreAddGroup;
  QCheckBox* EnabledRubi;
  QCheckBox* EnabledColor;
  QCheckBox* Send8mon_Client;
  QCheckBox* PlayRepeat;
  QCheckBox* AllCHCopySend;
  QCheckBox* InputStartTime;
  QCheckBox* InputwithESC;
  QCheckBox* ListLock;
  QSlider* PlaySpeed;
  QLabel* SpeedPercent;
  QCheckBox* BalCheck;
  QSpinBox* BalShowTime;
  QComboBox* BalWnd_Mode;
  QPushButton* Button8;
  QPushButton* Button9;
  QPushButton* Button10;
  QPushButton* Button11;
  QCheckBox* SelectCH;
  QComboBox* UseCh;
  QCheckBox* SelectMember;
  QComboBox* SelectName;
  QCheckBox* SendRenrakuMk;
  QCheckBox* SendTeropMk;
  QCheckBox* InputUser_Anonymous;
  QLabel* Status;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildControls();
  void ConnectHandlers();
  void ConnectBridge();
  void WireLoader();
  // Sends a command word to the linked instances while this instance is master.
  void Control(const std::string& word);
  scriv::SendOptions CollectOptions();
  void RefreshColorList();
  // Widths of the list columns: addresses, names and times show whole.
  void SizeColumns();
  // NextViewData := the time of the first record at or after the position (after a seek).
  void ShowNextRecordTime();
  void SetPlayPosSilently(int value);
  void ShowBalloonText(const std::string& text);
  void AddMark(const char* caption, bool end);
  int SelectedDataRow() const;
  void ReloadAfterMarkChange(int selectedRow);
  std::string SelectedRowTimeText(int row) const;
  // Makes a cell of a list current without running the list's select handler.
  void SelectCellSilently(QTableView* list, int row, int column);

  std::array<std::unique_ptr<TScriv_Bal>, kBalloonCount> balloons_;
  int colorDialogColor_ = 0;
  int balloonCounter_ = 0;
  bool edited_ = false;
  bool playing_ = false;         // mirror for the main thread, updated by the engine's hook
  bool settingPlayPos_ = false;  // the slider is being moved from the engine
  bool inTimeListSelect_ = false;
  bool silentSelect_ = false;  // SelectCellSilently or a table refresh is moving the current cell
  scriv::ReplaySession& session_;
  scriv::ReplayBridge& bridge_;
  // The snapshot the lists show (the session's, taken at each refresh).
  std::shared_ptr<const scriv::PlayData> shown_;
  // Over shown_, so declared after it (they go first; a view outliving its model shows nothing).
  std::unique_ptr<PlayTimeListModel> timeListModel_;
  std::unique_ptr<PlayInputLineModel> inputLineModel_;
  scriv::ColorSwap swap_;
  TTPlayWndReplayHooks hooks_;
};

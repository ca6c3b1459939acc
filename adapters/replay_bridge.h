#pragma once
// The replay session as the windows see it: the send engine's callbacks (they run on the send
// thread, or inside a command on the window thread) become signals delivered on the bridge's
// own thread, always queued, in the order the engine gave them (texts as the engine gave them). A
// finished load is announced the same way. The windows connect to these signals and read the
// session's state; they never reach into each other for it.
#include <QObject>
#include <string>

namespace scriv {

class ReplaySession;

class ReplayBridge : public QObject {
  Q_OBJECT
 public:
  // Sets the session's engine hooks and its load listener; the session outlives the bridge's
  // use (commands stop before either goes).
  explicit ReplayBridge(ReplaySession& session, QObject* parent = nullptr);

  ReplaySession& session() { return session_; }

  // "班構成は変更しない" changed by a window other than the Replay window (forwarding needs
  // the group composition): the session keeps it, the box shows it at once.
  void SetIgnoreAddGroup(bool on);

 signals:
  void errorLine(const std::string& line);
  // A command word the master sends to the linked instances.
  void controlWord(const std::string& word);
  void statusChanged(const std::string& text);
  void nextViewTextChanged(const std::string& text);
  // The position moved (PlayTime text and the whole seconds of the slider).
  void positionChanged(const std::string& timeText, int seconds);
  void playingChanged(bool playing);
  void voiceStartRequested();
  void voiceStopRequested();
  void userStopped();
  void negativeReplayTime();
  void timelineSynced(double seconds);
  void inputLineSelected(int row);  // InputLineList data row (0-based)
  void timeRowSelected(int row);    // TimeList2 row (1 = first data row)
  // The input monitor's rows: a row renamed (its typist's name became known), a row set, and
  // all rows cleared by a load from the capture log.
  void monitorRowRenamed(const std::string& from, const std::string& to);
  void monitorRowSet(const std::string& key, const std::string& text);
  void monitorCleared();
  void balloonShown(const std::string& text);
  // A load finished (successfully or not); the session's snapshot holds its play data.
  void loadFinished();
  // Immediate (same thread): the session's group-composition setting changed.
  void ignoreAddGroupChanged(bool on);

 public:
  // For the loader hook of the window that clears the monitor during a load.
  void ClearMonitor() {
    Queue([this] { emit monitorCleared(); });
  }

 private:
  template <class F>
  void Queue(F&& fn) {
    QMetaObject::invokeMethod(this, std::forward<F>(fn), Qt::QueuedConnection);
  }

  ReplaySession& session_;
  // The monitor row the engine removed last: the next row it sets under another key is that
  // row renamed (touched on the engine's thread only, under its lock).
  std::string pendingMonitorRemoval_;
};

}  // namespace scriv

#pragma once
// The analysis off the window thread: one run at a time on a thread of its own, reported to
// the thread that owns the worker by queued signals.
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis_engine.h"
#include "core/prompt.h"

namespace scriv {

struct PlayData;

// A run works on an engine of its own (AnalysisEngine::CloneForRun of the window's) and on an
// immutable snapshot of the play data, so nothing it reads or writes is shared with the
// window thread. Its signals are emitted on the worker's own thread, in the order the run
// produced them; once a run is cancelled (or the worker destroyed) none of its signals
// arrive any more, and its thread ends at the run's next stop check.
// A point of the live graph: member row, time, value (AnalysisHost::plotPoint).
struct PlotPoint {
  int row;
  double x, y;
};

// A diagnostic span for the timeline view: time span in member row (AnalysisHost::drawSpan).
struct DrawnSpan {
  double t1, t2;
  int row;
};

class AnalysisWorker : public QObject {
  Q_OBJECT
 public:
  // How long the destructor waits for the runs' threads to end (a run checks for a stop at
  // least every kProgressInterval records and between its stages).
  static constexpr std::chrono::milliseconds kJoinBound{3000};

  explicit AnalysisWorker(QObject* parent = nullptr);
  // Cancels the run and waits at most kJoinBound for every thread to end.
  ~AnalysisWorker() override;

  // Starts a run of engine over data (null: an empty play data list). A run in progress is
  // cancelled first. Ends with finished(), failed() or, after Cancel(), cancelled().
  void Start(std::unique_ptr<AnalysisEngine> engine, std::shared_ptr<const PlayData> data);
  // Cancels the run in progress: cancelled() is emitted at once and nothing more of that
  // run arrives. Does nothing when no run is in progress.
  void Cancel();
  bool running() const { return current_ != nullptr; }

 signals:
  // The run's status texts (UTF-8), as AnalysisHost::status gives them.
  void statusChanged(const std::string& text);
  // A message box the run asks for (the missing member notice, the error box).
  void messageRaised(const std::string& caption, const std::string& text, scriv::PromptIcon icon);
  // Records of the main pass handled, of total; growing, and (total, total) at its end.
  void progressed(qulonglong done, qulonglong total);
  // Points of the live graph, in the order the run produced them: gathered on the run's
  // thread and handed over with each progress report and at the run's end.
  void plotted(const std::vector<scriv::PlotPoint>& points);
  // Diagnostic spans (the debug list's choice), handed over like the points.
  void spansDrawn(const std::vector<scriv::DrawnSpan>& spans);
  // The run ended: ok false when it failed (the error box was asked for). result holds the
  // run's tables, as a failed run leaves them.
  void finished(std::shared_ptr<scriv::AnalysisEngine> result, bool ok);
  // An exception escaped the run (it is in the error report); there is no result.
  void failed();
  void cancelled();

 private:
  struct Channel;
  struct Run {
    std::shared_ptr<Channel> channel;
    std::jthread thread;
  };
  static void RunThread(std::stop_token stop, std::shared_ptr<Channel> channel,
                        std::unique_ptr<AnalysisEngine> engine,
                        std::shared_ptr<const PlayData> data);
  // Joins the threads of earlier runs that have ended.
  void ReapEnded();

  std::shared_ptr<Channel> current_;  // the channel of the run in progress
  std::vector<Run> runs_;             // the run in progress and cancelled ones not yet joined
};

}  // namespace scriv

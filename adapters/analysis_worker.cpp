#include "adapters/analysis_worker.h"

#include <QMetaObject>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "core/error_report.h"
#include "core/reading.h"
#include "replay/play_data.h"
#include "session/analyze_file.h"

namespace scriv {

// What a run's thread shares with the worker: the worker to report to (cleared when the run
// is cancelled or the worker goes) and whether the thread has ended.
struct AnalysisWorker::Channel : std::enable_shared_from_this<Channel> {
  std::mutex mutex;
  std::condition_variable endedChanged;
  AnalysisWorker* owner = nullptr;
  bool ended = false;

  // Queues report on the owner's thread; it runs only while this is still the current run.
  void Post(std::function<void(AnalysisWorker&)> report) {
    std::lock_guard lock(mutex);
    if (!owner) return;
    AnalysisWorker* worker = owner;
    QMetaObject::invokeMethod(
        worker,
        [worker, channel = shared_from_this(), report = std::move(report)] {
          if (worker->current_ == channel) report(*worker);
        },
        Qt::QueuedConnection);
  }
  void Disown() {
    std::lock_guard lock(mutex);
    owner = nullptr;
  }
  void MarkEnded() {
    {
      std::lock_guard lock(mutex);
      ended = true;
    }
    endedChanged.notify_all();
  }
  bool hasEnded() {
    std::lock_guard lock(mutex);
    return ended;
  }
};

AnalysisWorker::AnalysisWorker(QObject* parent) : QObject(parent) {}

AnalysisWorker::~AnalysisWorker() {
  current_ = nullptr;
  for (Run& run : runs_) {
    run.channel->Disown();
    run.thread.request_stop();
  }
  const auto deadline = std::chrono::steady_clock::now() + kJoinBound;
  for (Run& run : runs_) {
    std::unique_lock lock(run.channel->mutex);
    const bool ended =
        run.channel->endedChanged.wait_until(lock, deadline, [&] { return run.channel->ended; });
    lock.unlock();
    // A thread past the bound touches only its own engine, its snapshot and its channel, and
    // reports to no one: it may finish on its own.
    if (ended)
      run.thread.join();
    else
      run.thread.detach();
  }
}

void AnalysisWorker::Start(std::unique_ptr<AnalysisEngine> engine,
                           std::shared_ptr<const PlayData> data) {
  Cancel();
  ReapEnded();
  auto channel = std::make_shared<Channel>();
  channel->owner = this;
  current_ = channel;
  runs_.push_back(Run{channel, std::jthread(&AnalysisWorker::RunThread, channel, std::move(engine),
                                            std::move(data))});
}

void AnalysisWorker::Cancel() {
  if (!current_) return;
  for (Run& run : runs_) {
    if (run.channel != current_) continue;
    run.channel->Disown();
    run.thread.request_stop();
  }
  current_ = nullptr;
  emit cancelled();
}

void AnalysisWorker::ReapEnded() {
  std::erase_if(runs_, [this](Run& run) {
    if (run.channel == current_ || !run.channel->hasEnded()) return false;
    run.thread.join();  // its function has returned
    return true;
  });
}

void AnalysisWorker::RunThread(std::stop_token stop, std::shared_ptr<Channel> channel,
                               std::unique_ptr<AnalysisEngine> engine,
                               std::shared_ptr<const PlayData> data) {
  auto body = [&] {
    AnalysisHost host;
    host.stop = stop;
    host.status = [channel](const std::string& text) {
      channel->Post([text](AnalysisWorker& w) { emit w.statusChanged(text); });
    };
    host.message = [channel](const std::string& caption, const std::string& text, PromptIcon icon) {
      channel->Post(
          [caption, text, icon](AnalysisWorker& w) { emit w.messageRaised(caption, text, icon); });
    };
    // Live graph points go over in batches, so that plotting costs the run little.
    auto points = std::make_shared<std::vector<PlotPoint>>();
    auto spans = std::make_shared<std::vector<DrawnSpan>>();
    auto flushPoints = [channel, points, spans] {
      if (!points->empty()) {
        channel->Post([batch = std::move(*points)](AnalysisWorker& w) { emit w.plotted(batch); });
        points->clear();
      }
      if (!spans->empty()) {
        channel->Post([batch = std::move(*spans)](AnalysisWorker& w) { emit w.spansDrawn(batch); });
        spans->clear();
      }
    };
    host.plotPoint = [points](int row, double x, double y) { points->push_back({row, x, y}); };
    host.drawSpan = [spans](double t1, double t2, int row) { spans->push_back({t1, t2, row}); };
    host.progress = [channel, flushPoints](std::size_t done, std::size_t total) {
      flushPoints();
      channel->Post([done, total](AnalysisWorker& w) { emit w.progressed(done, total); });
    };

    // The snapshot is only read; readings the run looks up go to a cache of its own.
    ReadingCache readings = data ? data->readingCache : ReadingCache{};
    const AnalysisOutcome outcome = engine->Run(AnalysisInputFor(data, readings), std::move(host));
    if (outcome == AnalysisOutcome::Cancelled) return;  // no one waits for its result
    flushPoints();
    std::shared_ptr<AnalysisEngine> result = std::move(engine);
    const bool ok = outcome == AnalysisOutcome::Done;
    channel->Post([result, ok](AnalysisWorker& w) {
      w.current_ = nullptr;
      emit w.finished(result, ok);
    });
  };
  // What escapes the run is reported and ends it as failed.
  RunGuarded("analysis worker", body, [&] {
    channel->Post([](AnalysisWorker& w) {
      w.current_ = nullptr;
      emit w.failed();
    });
  });
  channel->MarkEnded();
}

}  // namespace scriv

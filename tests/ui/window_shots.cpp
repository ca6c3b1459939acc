// Pictures of the main, Replay, analysis and IP forwarding windows at their default sizes,
// offscreen, with a small recording loaded (for docs/ and reviews of the layout):
//   QT_QPA_PLATFORM=offscreen scriv_window_shots OUT_FOLDER
// Nothing is sent: the Replay window has no socket and the recording is loaded, not played.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "adapters/app_paths.h"
#include "app/scriv_application.h"
#include "core/line_store.h"
#include "core/prompt.h"
#include "ui/Scriv_about.h"
#include "ui/Scriv_advwnd.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_ana_morph.h"
#include "ui/Scriv_fileprop.h"
#include "ui/Scriv_runmode.h"
#include "ui/Scriv_wcap.h"
#include "ui/Scriv_fwd.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_expt.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_playwave.h"
#include "ui/Scriv_statistics.h"
#include "ui/Scriv_view.h"
#include "ui/Scriv_recop.h"
#include "ui/Scriv_remote.h"
#include "ui/Scriv_seltime.h"
#include "ui/Scriv_windows.h"

namespace {

bool Save(QWidget& w, const QString& path) {
  w.show();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  const bool ok = w.grab().save(path);
  std::printf("%s %dx%d %s\n", path.toLocal8Bit().constData(), w.width(), w.height(),
              ok ? "" : "FAILED");
  w.hide();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc != 2) {
    std::fprintf(stderr, "usage: scriv_window_shots OUT_FOLDER\n");
    return 2;
  }
  // A home of its own: no settings of a real session are read or written.
  QTemporaryDir home;
  qputenv("HOME", home.path().toLocal8Bit());
  QDir::setCurrent(home.path());
  scriv::ScrivApplication app(argc, argv);
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  scriv::DecliningPrompt prompt;
  ScrivWindows windows(prompt, scriv::AppPaths::FromEnvironment());
  windows.Form1->LoadiniTimer();
  TTPlayWnd& play = *windows.TPlayWnd;
  const scriv::LineStore log{
      "1.0,192.168.11.20,6722,192.168.11.20@[CM]@字幕入力者名前十文字@[CM]@0@[CM]@A",
      "1.5,192.168.11.21,6722,192.168.11.21@[CM]@佐藤@[CM]@0@[CM]@A",
      "2.0,192.168.11.20,6721,192.168.11.20@[CM]@こんに",
      "4.0,192.168.11.20,6711,こんにちは。",
      "5.0,192.168.11.21,6721,192.168.11.21@[CM]@今日はいい天気",
      "9.0,192.168.11.21,6711,今日はいい天気ですね。",
      "12.5,255.255.255.255,6711,全員へ",
  };
  play.SetSender(nullptr);
  play.SetCaptureLog(&log);
  play.joinWork = nullptr;
  play.LoadPlayData(true);
  windows.Form1->CGauge1->setValue(45);

  bool ok = Save(*windows.Form1, out + "/window-main.png");
  ok &= Save(play, out + "/window-replay.png");
  windows.AnalyzeWnd->show();
  windows.AnalyzeWnd->TntButton1Click();
  // The run ends on the worker thread: wait (bounded) for its result to show.
  QEventLoop ended;
  QObject::connect(windows.AnalyzeWnd.get(), &TAnalyzeWnd::RunEnded, &ended, &QEventLoop::quit);
  QTimer::singleShot(30000, &ended, &QEventLoop::quit);
  if (windows.AnalyzeWnd->running()) ended.exec();
  ok &= Save(*windows.AnalyzeWnd, out + "/window-analysis.png");
  ok &= Save(*windows.Scv_Fwd, out + "/window-forwarding.png");
  ok &= Save(*windows.Scriv_Export, out + "/window-export.png");
  windows.Scriv_Export->ShowProgress(QString::fromUtf8("グラフを書き出し中・・・"), 40);
  ok &= Save(*windows.Scriv_Export, out + "/window-export-state.png");
  // The voice window as engine mode shows it (with the engine's position).
  windows.PlayVoice->PlayPosStr->show();
  windows.PlayVoice->PlayPosLabel->show();
  ok &= Save(*windows.PlayVoice, out + "/window-voice.png");
  // The external analysers' pages of the analysis window, and the small windows.
  windows.AnalyzeWnd->PageControl1->setCurrentWidget(windows.AnalyzeWnd->PageControl2);
  windows.AnalyzeWnd->PageControl2->setCurrentWidget(windows.AnalyzeWnd->AnaMorph->MorphPage);
  ok &= Save(*windows.AnalyzeWnd, out + "/window-analysis-morph.png");
  windows.AnalyzeWnd->PageControl2->setCurrentWidget(windows.AnalyzeWnd->AnaMorph->KakariPage);
  ok &= Save(*windows.AnalyzeWnd, out + "/window-analysis-kakariuke.png");
  ok &= Save(*windows.RunMode, out + "/window-runmode.png");
  windows.RunMode->PageControl1->setCurrentIndex(1);
  ok &= Save(*windows.RunMode, out + "/window-runmode-replay.png");
  ok &= Save(*windows.AdviceWindow, out + "/window-advice.png");
  ok &= Save(*windows.Form2, out + "/window-about.png");
  ok &= Save(*windows.FileProp, out + "/window-fileprop.png");
  ok &= Save(*windows.ScrivW, out + "/window-wcap.png");
  for (int page = 1; page < windows.AnalyzeWnd->PageControl1->count(); ++page) {
    windows.AnalyzeWnd->PageControl1->setCurrentIndex(page);
    ok &= Save(*windows.AnalyzeWnd, out + QString("/window-analysis-page%1.png").arg(page));
  }
  windows.ViewData->DrawCap->setChecked(true);
  windows.ViewData->show();
  windows.ViewData->Button1Click();
  ok &= Save(*windows.ViewData, out + "/window-timeline.png");
  ok &= Save(*windows.Scriv_Stat, out + "/window-statistics.png");
  ok &= Save(*windows.RecOp, out + "/window-recop.png");
  ok &= Save(*windows.Scriv_Remo, out + "/window-remote.png");
  windows.SelTimeWnd->ShowTimes("1/65.4,1/3725.9,", 0);
  ok &= Save(*windows.SelTimeWnd, out + "/window-seltime.png");
  return ok ? 0 : 1;
}

#include "ui/Scriv_expt.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "adapters/app_paths.h"
#include "adapters/radar_jpeg.h"
#if SCRIV_HAVE_LUA
#include "analysis/lua_host.h"
#endif
#include "core/file_error.h"
#include "core/prompt.h"
#include "scriv_version.h"
#include "session/analyze_file.h"
#include "session/replay_session.h"
#include "ui/Scriv_ana.h"
#include "ui/Scriv_ana_lua.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"
#include "views/export_formats.h"
#include "views/html_report.h"
#if SCRIV_HAVE_XLSX
#include "views/xlsx_export.h"
#endif

namespace {
const char* const kCaption = "書き出し設定";
const char* const kFormats[] = {"CAP：マーク結果を反映したデータを保存",
                                "CSV：すべてのデータを出力",
                                "CSV：生入力データのみ出力",
                                "CSV：文章精度の解析用",
                                "マクロ(Lua)を使って出力",
                                "Excelへエクスポート",
                                "一括データ変換"};
const char* const kCsvFilter = "CSVファイル(*.csv)|*.csv";
const char* const kCapFilter = "Scrivlog2 ログ(*.cap)|*.cap";
const char* const kHtmlFilter = "ハイパーテキスト(*.html)|*.html";
const char* const kXlsxFilter = "Excelブック(*.xlsx)|*.xlsx";
const char* const kUntitled = "名称未設定";
const char* const kErrorCaption = "エラー";
constexpr int kFirstListedScript = 7;

QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TScriv_Export::TScriv_Export(ScrivWindows& all)
    : ScrivWindow(all, "TScriv_Export", QString::fromUtf8(kCaption), Qt::Dialog) {
  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName("PageControl1");
  Command = new QWidget;
  Command->setObjectName("Command");
  State = new QWidget;
  State->setObjectName("State");
  PageControl1->addWidget(Command);
  PageControl1->addWidget(State);

  auto* commandLayout = new QHBoxLayout(Command);
  Label1 = new QLabel(QString::fromUtf8("出力形式"), Command);
  Label1->setObjectName("Label1");
  ComboBox1 = new QComboBox(Command);
  ComboBox1->setObjectName("ComboBox1");
  for (const char* f : kFormats) ComboBox1->addItem(QString::fromUtf8(f));
  ComboBox1->setCurrentIndex(0);
  Button1 = new QPushButton(QString::fromUtf8("開始"), Command);
  Button1->setObjectName("Button1");
  commandLayout->addWidget(Label1);
  commandLayout->addWidget(ComboBox1, 1);
  commandLayout->addWidget(Button1);

  auto* stateLayout = new QVBoxLayout(State);
  NowState = new QLabel(State);
  NowState->setObjectName("NowState");
  ProgressBar1 = new QProgressBar(State);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setRange(0, 100);
  CancelButton = new QPushButton(QString::fromUtf8("中止"), State);
  CancelButton->setObjectName("CancelButton");
  auto* row = new QHBoxLayout;
  row->addWidget(ProgressBar1, 1);
  row->addWidget(CancelButton);
  stateLayout->addWidget(NowState);
  stateLayout->addLayout(row);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
  FormCreate();
  all.Form1->SetReadyBit(TForm1::kReadyExport);
}

TScriv_Export::~TScriv_Export() = default;

void TScriv_Export::FormCreate() {
  while (ComboBox1->count() > kFirstListedScript) ComboBox1->removeItem(kFirstListedScript);
#if SCRIV_HAVE_LUA
  for (const std::string& name : scriv::ListLuaScripts(paths().startFolder))
    ComboBox1->addItem(Q(name));
#endif
}

void TScriv_Export::ShowProgress(const QString& text, int percent) {
  if (percent >= 0 && percent <= 100) {
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(percent);
    NowState->setText(text);
    PageControl1->setCurrentWidget(State);
  } else {
    PageControl1->setCurrentWidget(Command);
  }
  repaint();
  QCoreApplication::processEvents();
}

void TScriv_Export::Button1Click() {
  if (running_) {  // the button stops what runs
    stopRequested_ = true;
    return;
  }
  const int index = ComboBox1->currentIndex();
  stopRequested_ = false;
  switch (index) {
    case 0:
    case 1:
    case 2:
    case 3: ExportFile(index); break;
    case 4: {
      stateText_.clear();
      const auto path =
          prompt().chooseOpenFile("", "Luaスクリプト(*.Lua)|*.Lua|すべてのファイル(*.*)|*.*", "");
      if (path) RunLua(*path, false);
      break;
    }
    case 5: ExportXlsx(); break;
    case 6: ExportHtml(); break;
    default: {
      std::string folder = paths().startFolder;
      if (folder.empty() || folder.back() != '/') folder += '/';
      RunLua(folder + ComboBox1->currentText().toStdString(), true);
      break;
    }
  }
  Finish();
}

void TScriv_Export::Finish() {
  PageControl1->setCurrentWidget(Command);
  hide();
}

void TScriv_Export::ExportFile(int format) {
  const bool cap = format == 0;
  const auto path =
      prompt().chooseSaveFile("", cap ? kCapFilter : kCsvFilter, cap ? "" : kUntitled);
  if (!path) return;
  try {
    const auto data = all_.replay->snapshot();
    const std::string written =
        scriv::WriteExport(*data, static_cast<scriv::ExportFormat>(format), *path);
    if (cap) {
      all_.Form1->SetCaption("Scrivlog2 - " + written);
      all_.Form1->SetCurrentFileName(written);
    }
  } catch (const std::exception& e) {
    prompt().message(kErrorCaption, e.what(), scriv::PromptIcon::Error);
  }
}

void TScriv_Export::ExportXlsx() {
  const auto path = prompt().chooseSaveFile("", kXlsxFilter, kUntitled);
  if (!path) return;
  const char* const failed =
      "Excelとの処理に失敗しました。\nExcelは正しくインストールされていますか？";
#if SCRIV_HAVE_XLSX
  try {
    const std::string written = scriv::WriteXlsxExport(*all_.replay->snapshot(), *path);
    QDesktopServices::openUrl(QUrl::fromLocalFile(Q(written)));
  } catch (const std::exception& e) {
    prompt().message(scriv::kExportFailedCaption, std::string(failed) + "\n\n" + e.what(),
                     scriv::PromptIcon::Warning);
  }
#else
  prompt().message(scriv::kExportFailedCaption, failed, scriv::PromptIcon::Warning);
#endif
}

void TScriv_Export::RunLua(const std::string& path, bool listed) {
#if !SCRIV_HAVE_LUA
  (void)path;
  (void)listed;
#else
  const auto data = all_.replay->snapshot();
  // The analysis window's tables, the voice window and this window's progress page.
  AnaLuaWindows side(all_.AnalyzeWnd.get(), all_.PlayVoice.get(), data);
  side.progress = [this](const std::string& text, int percent) { ShowProgress(Q(text), percent); };
  scriv::LuaRunContext ctx;
  ctx.playData = data.get();
  ctx.prompt = &prompt();
  ctx.windows = &side;
  ctx.stateText = &stateText_;
  ctx.version = SCRIV_VERSION_TEXT;
  if (all_.AnalyzeWnd) {
    const scriv::AnalysisOptions o = all_.AnalyzeWnd->CurrentOptions();
    ctx.overCharLine = o.overCharLine;
    ctx.countWordSense = o.countWordSense;
  }
  ctx.shouldStop = [this] { return stopRequested_; };
  ctx.processMessages = [&side] {
    side.Sync();
    QCoreApplication::processEvents();
  };
  running_ = true;
  Button1->setText(QString::fromUtf8("中止"));
  const scriv::LuaRunResult r = scriv::RunLuaScript(
      path, listed ? scriv::LuaEntry::ExportListed : scriv::LuaEntry::ExportDialog, ctx);
  running_ = false;
  side.Sync();
  Button1->setText(QString::fromUtf8("開始"));
  (void)r;  // every failure was reported by the host; a stop is the user's own
#endif
}

void TScriv_Export::ExportHtml() {
  const auto folder = prompt().chooseFolder("", paths().startFolder);
  if (!folder) return;
  const auto path = prompt().chooseSaveFile("", kHtmlFilter, "");
  if (!path) return;
  prompt().message(scriv::kBatchNoticeCaption, scriv::kBatchNotice, scriv::PromptIcon::Information);
  batchStarted_ = true;
  running_ = true;
  NowState->setText(QString::fromUtf8(scriv::kBatchPreparing));
  ProgressBar1->setValue(0);
  PageControl1->setCurrentWidget(State);

  scriv::QtRadarPictures pictures;
  std::stop_source stop;
  scriv::HtmlReportHooks hooks;
  hooks.stop = stop.get_token();
  hooks.pictures = &pictures;
  if (all_.AnalyzeWnd) hooks.options = all_.AnalyzeWnd->CurrentOptions();
  hooks.progress = [&](const std::string& state, int value, int maximum) {
    NowState->setText(Q(state));
    ProgressBar1->setRange(0, std::max(maximum, 1));
    ProgressBar1->setValue(value);
    QCoreApplication::processEvents();
    if (stopRequested_) stop.request_stop();
  };
  hooks.load = [](const std::string& p) {
    return scriv::LoadPlayDataFile(p, scriv::PlayDataSettings{}, nullptr);
  };
  hooks.analyze = [&](scriv::AnalysisEngine& engine, const scriv::PlayData& data,
                      scriv::ReadingCache& cache, scriv::AnalysisHost host) {
    host.progress = [&](std::size_t, std::size_t) {
      QCoreApplication::processEvents();
      if (stopRequested_) stop.request_stop();
    };
    return scriv::AnalyzePlayData(engine, data, cache, std::move(host));
  };
  try {
    const auto outcome = scriv::WriteHtmlReport(*folder, *path, hooks);
    running_ = false;
    PageControl1->setCurrentWidget(Command);
    if (outcome == scriv::HtmlReportOutcome::Done)
      prompt().message(scriv::kExportDoneCaption, scriv::kBatchDone,
                       scriv::PromptIcon::Information);
  } catch (const std::exception& e) {
    running_ = false;
    PageControl1->setCurrentWidget(Command);
    prompt().message(scriv::kExportFailedCaption,
                     std::string(scriv::kBatchFailed) + "\n\n" + e.what(),
                     scriv::PromptIcon::Warning);
  }
}

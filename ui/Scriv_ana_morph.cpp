/*
 * Runs external Japanese text analysers on a worker thread and shows their output on two tab
 * pages, one for words and one for dependency trees. SetSentences supplies the text; RunMorph
 * works on all of it, RunDependency on a single sentence. Both hand the tool call to Await, which
 * keeps the event loop turning until the worker ends, and then show either the result or the
 * tool's notice. running_ keeps a second run from starting during the wait, and stop_ is the flag
 * through which the window asks the worker to end early.
 */
#include "ui/Scriv_ana_morph.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include <future>
#include <thread>

#include "analysis/morph_tools.h"
#include "core/codec.h"
#include "core/prompt.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kMorphPage = "形態素解析";
const char* const kKakariPage = "係り受け解析";
const char* const kAnalyse = "文章解析";
const char* const kKakariuke2Initial =
    "【個別解析時に表示される枠です】\n右クリックで入力してください。";
const char* const kSingleItem = "個別文章で解析(&I)";
const char* const kSingleCaption = "個別入力";
const char* const kSingleLabel = "解析したい文章は？";
const char* const kFontItem = "フォントの変更(&F)";
const char* const kNotFound = "見つかりませんでした。パスを直接入力してください。";
const char* const kNoticeCaption = "ご注意ください";
const char* const kDownloadTexts[4] = {"茶筌はこちらからダウンロード", "Jumanはこちらからダウンロード",
                                       "南瓜はこちらからダウンロード", "knpはこちらからダウンロード"};
const char* const kDownloadUrls[4] = {
    "https://chasen-legacy.osdn.jp/",
    "https://nlp.ist.i.kyoto-u.ac.jp/?JUMAN",
    "https://taku910.github.io/cabocha/",
    "https://nlp.ist.i.kyoto-u.ac.jp/?KNP",
};
// The index is shared with kDownloadTexts, kDownloadUrls and DownloadUrl: 0 ChaSen, 1 JUMAN, 2
// CaboCha, 3 KNP. FillPath and DownloadLabelClick take it as their tool argument, so the order
// must stay the same in all of them.
const scriv::AnalyserTool kTools[4] = {scriv::AnalyserTool::ChaSen, scriv::AnalyserTool::Juman,
                                       scriv::AnalyserTool::CaboCha, scriv::AnalyserTool::Knp};

// Text that is compared with what a view shows must pass through here too, because DisplayText may
// change it; ShowMorphResult relies on this for both its list lookups and its text search.
QString Q(const std::string& s) { return QString::fromStdString(scriv::DisplayText(s)); }

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

ClickLabel* Link(QWidget* parent, const char* name, const char* caption) {
  auto* l = new ClickLabel(QString::fromUtf8(caption), parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setStyleSheet("color: blue; text-decoration: underline;");
  l->setCursor(Qt::PointingHandCursor);
  return l;
}

// The blue of a highlighted word (0xFF0000 as the settings file writes colours: BGR).
const QColor kHighlight(0x00, 0x00, 0xFF);
}  // namespace

TAnaMorph::TAnaMorph(ScrivWindows& all, QLineEdit* chasenPath, QLineEdit* cabochaPath,
                     QStatusBar* status, QWidget* parent)
    : QObject(parent), all_(all), status_(status) {
  setObjectName("TAnaMorph");
  for (int i = 0; i < 4; ++i) DownloadUrl[i] = QString::fromUtf8(kDownloadUrls[i]);

  MorphPage = new QWidget(parent);
  MorphPage->setObjectName("MorphPage");
  ChasenPath = chasenPath;
  SetChaPath = Button(MorphPage, "SetChaPath", "茶");
  SetJumanPath = Button(MorphPage, "SetJumanPath", "J");
  Label29 = Link(MorphPage, "Label29", kDownloadTexts[0]);
  Label32 = Link(MorphPage, "Label32", kDownloadTexts[1]);
  Button9 = Button(MorphPage, "Button9", kAnalyse);
  Morph = new QTextEdit(MorphPage);
  Morph->setObjectName("Morph");
  Morph->setReadOnly(true);
  MorphList = new QListWidget(MorphPage);
  MorphList->setObjectName("MorphList");
  MorphList->setSortingEnabled(true);
  MorphList->setMaximumWidth(160);
  {
    auto* lay = new QVBoxLayout(MorphPage);
    auto* path = new QHBoxLayout;
    // Adding the edit to this layout moves it from the analysis window onto MorphPage; CabochaPath
    // moves to KakariPage in the same way.
    path->addWidget(ChasenPath, 1);
    for (QPushButton* b : {SetChaPath, SetJumanPath}) {
      b->setFixedWidth(32);
      path->addWidget(b);
    }
    path->addWidget(Button9);
    lay->addLayout(path);
    auto* links = new QHBoxLayout;
    links->addWidget(Label29);
    links->addWidget(Label32);
    links->addStretch(1);
    lay->addLayout(links);
    auto* views = new QHBoxLayout;
    views->addWidget(Morph, 1);
    views->addWidget(MorphList);
    lay->addLayout(views, 1);
  }

  KakariPage = new QWidget(parent);
  KakariPage->setObjectName("KakariPage");
  CabochaPath = cabochaPath;
  SetCabochaPath = Button(KakariPage, "SetCabochaPath", "南");
  SetKNPpath = Button(KakariPage, "SetKNPpath", "K");
  Label31 = Link(KakariPage, "Label31", kDownloadTexts[2]);
  Label33 = Link(KakariPage, "Label33", kDownloadTexts[3]);
  Button10 = Button(KakariPage, "Button10", kAnalyse);
  KakariMoto = new QListWidget(KakariPage);
  KakariMoto->setObjectName("KakariMoto");
  Kakariuke = new QTextEdit(KakariPage);
  Kakariuke->setObjectName("Kakariuke");
  Kakariuke->setReadOnly(true);
  Kakariuke->setLineWrapMode(QTextEdit::NoWrap);
  Kakariuke2 = new QPlainTextEdit(KakariPage);
  Kakariuke2->setObjectName("Kakariuke2");
  Kakariuke2->setReadOnly(true);
  Kakariuke2->setLineWrapMode(QPlainTextEdit::NoWrap);
  Kakariuke2->setPlainText(QString::fromUtf8(kKakariuke2Initial));
  {
    auto* lay = new QVBoxLayout(KakariPage);
    auto* path = new QHBoxLayout;
    path->addWidget(CabochaPath, 1);
    for (QPushButton* b : {SetCabochaPath, SetKNPpath}) {
      b->setFixedWidth(32);
      path->addWidget(b);
    }
    path->addWidget(Button10);
    lay->addLayout(path);
    auto* links = new QHBoxLayout;
    links->addWidget(Label31);
    links->addWidget(Label33);
    links->addStretch(1);
    lay->addLayout(links);
    auto* views = new QGridLayout;
    views->addWidget(KakariMoto, 0, 0);
    views->addWidget(Kakariuke, 0, 1);
    views->addWidget(Kakariuke2, 1, 0, 1, 2);
    views->setColumnStretch(0, 1);
    views->setColumnStretch(1, 2);
    views->setRowStretch(0, 2);
    views->setRowStretch(1, 1);
    lay->addLayout(views, 1);
  }

  connect(SetChaPath, &QPushButton::clicked, this, [this] { SetChaPathClick(); });
  connect(SetJumanPath, &QPushButton::clicked, this, [this] { SetJumanPathClick(); });
  connect(SetCabochaPath, &QPushButton::clicked, this, [this] { SetCabochaPathClick(); });
  connect(SetKNPpath, &QPushButton::clicked, this, [this] { SetKNPpathClick(); });
  connect(Button9, &QPushButton::clicked, this, [this] { Button9Click(); });
  connect(Button10, &QPushButton::clicked, this, [this] { Button10Click(); });
  connect(MorphList, &QListWidget::itemDoubleClicked, this, [this] { MorphListDblClick(); });
  connect(KakariMoto, &QListWidget::itemDoubleClicked, this, [this] { KakariMotoDblClick(); });
  // Ordered by tool index, not by label number: Label31 is third, so a click on it passes 2 and
  // opens the CaboCha page.
  ClickLabel* labels[4] = {Label29, Label32, Label31, Label33};
  for (int i = 0; i < 4; ++i)
    connect(labels[i], &ClickLabel::clicked, this, [this, i] { DownloadLabelClick(i); });
  AddFontMenu(Morph);
  AddFontMenu(KakariMoto);
  AddFontMenu(Kakariuke);
  AddFontMenu(Kakariuke2, true);
  UpdateControls();
  // Closing the analysis window, or quitting, ends a tool that is running.
  if (parent) parent->window()->installEventFilter(this);
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { Stop(); });
}

TAnaMorph::~TAnaMorph() { stop_ = true; }

bool TAnaMorph::eventFilter(QObject* watched, QEvent* e) {
  // This only raises the stop flag. The close event goes on to its normal handling, and Await
  // keeps waiting until the worker has returned.
  if (e->type() == QEvent::Close && running_) Stop();
  return QObject::eventFilter(watched, e);
}

void TAnaMorph::MountInto(QTabWidget* reviewPages) {
  reviewPages->addTab(MorphPage, QString::fromUtf8(kMorphPage));
  reviewPages->addTab(KakariPage, QString::fromUtf8(kKakariPage));
}

void TAnaMorph::SetSentences(const std::vector<std::string>& sentences) {
  sentences_ = sentences;
  // Clearing the list also drops its current item, so a line has to be chosen again before
  // Button10Click will run.
  KakariMoto->clear();
  for (const std::string& s : sentences_) KakariMoto->addItem(Q(s));
}

void TAnaMorph::AddFontMenu(QWidget* view, bool withSingle) {
  // Without this policy customContextMenuRequested is not emitted. It also replaces the built-in
  // menu of the text views.
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(view, &QWidget::customContextMenuRequested, this, [this, view, withSingle](QPoint at) {
    QMenu menu;
    if (withSingle) {
      QAction* single = menu.addAction(QString::fromUtf8(kSingleItem));
      single->setObjectName("I1");
      connect(single, &QAction::triggered, this, [this] { I1Click(); });
    }
    QAction* font = menu.addAction(QString::fromUtf8(kFontItem));
    connect(font, &QAction::triggered, this, [this, view] {
      const QFont f = view->font();
      if (auto chosen = all_.prompt.chooseFont({f.family().toStdString(), f.pointSize()}))
        view->setFont(QFont(QString::fromStdString(chosen->family), chosen->pointSize));
    });
    // exec blocks until the menu closes, so the menu can live on the stack.
    menu.exec(view->mapToGlobal(at));
  });
}

void TAnaMorph::UpdateControls() {
  // Only the buttons are disabled. Double clicks on the lists and the context menu stay live
  // during a run, which is why RunMorph and RunDependency test running_ themselves.
  for (QWidget* w : {static_cast<QWidget*>(Button9), static_cast<QWidget*>(Button10),
                     static_cast<QWidget*>(SetChaPath), static_cast<QWidget*>(SetJumanPath),
                     static_cast<QWidget*>(SetCabochaPath), static_cast<QWidget*>(SetKNPpath)})
    w->setEnabled(!running_);
}

void TAnaMorph::SetStatus(const char* text) {
  if (status_) status_->showMessage(QString::fromUtf8(text));
}

// ---- path buttons ------------------------------------------------------------------------

void TAnaMorph::FillPath(QLineEdit* edit, int tool) {
  // A failed search leaves the path in the field untouched and reports in the status bar.
  if (auto found = scriv::FindTool(kTools[tool])) {
    edit->setText(QString::fromStdString(*found));
  } else if (status_) {
    status_->showMessage(QString::fromUtf8(kNotFound));
  }
}

// ChaSen and JUMAN share the ChasenPath field, so finding one replaces the other; CaboCha and KNP
// share CabochaPath likewise.
void TAnaMorph::SetChaPathClick() { FillPath(ChasenPath, 0); }

// The dictionary check reads the field, not the outcome of the search, so a JUMAN path that was
// already there is checked even when FillPath finds nothing.
void TAnaMorph::SetJumanPathClick() {
  FillPath(ChasenPath, 1);
  // The Debian package has no compiled dictionary: say so before the first analysis fails.
  if (scriv::IsJumanPath(ChasenPath->text().toStdString()))
    if (auto problem = scriv::JumanDictionaryProblem())
      all_.prompt.message(kNoticeCaption, *problem, scriv::PromptIcon::Warning);
}

void TAnaMorph::SetCabochaPathClick() { FillPath(CabochaPath, 2); }
void TAnaMorph::SetKNPpathClick() { FillPath(CabochaPath, 3); }

void TAnaMorph::DownloadLabelClick(int tool) { QDesktopServices::openUrl(QUrl(DownloadUrl[tool])); }

// ---- running -----------------------------------------------------------------------------

template <class F>
auto TAnaMorph::Await(F work) {
  // Must be set before events are processed below, since one of them may ask for another run.
  running_ = true;
  UpdateControls();
  // Cleared before the worker starts, so that a Stop left from an earlier run does not end this
  // one. Clearing it after the start could wipe out a new request.
  stop_ = false;
  // launch::async forces a real thread. With the default policy the work could be deferred;
  // wait_for would then never report ready and the loop would not end.
  auto done = std::async(std::launch::async, std::move(work));
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Reset before get(), which rethrows an exception from the worker; the buttons are therefore
  // enabled again in that case too.
  running_ = false;
  UpdateControls();
  return done.get();
}

void TAnaMorph::Button9Click() { RunMorph(); }
// A double click runs the whole analysis again, which is how a changed check mark reaches the
// highlighting.
void TAnaMorph::MorphListDblClick() { RunMorph(); }

void TAnaMorph::RunMorph() {
  if (running_) return;
  SetStatus(scriv::kMorphStatusRunning);
  // A copy, because events handled during Await may call SetSentences while the worker is still
  // reading.
  const std::vector<std::string> sentences = sentences_;
  const std::string path = ChasenPath->text().toStdString();
  const scriv::AnalyserRun run = run_;
  // Capturing locals by reference works because Await does not return before the worker has ended.
  // stop_ goes in by address, so a Stop made after the start is visible to the worker; being
  // atomic, it can be set from the window's thread meanwhile.
  const scriv::MorphResult r = Await([&sentences, &path, run, this] {
    scriv::AnalyserRun withStop = run;
    withStop.stop = &stop_;
    return scriv::RunMorphAnalysis(sentences, path, withStop);
  });
  if (!r.ok) {
    Morph->setPlainText(Q(r.notice));
    SetStatus(scriv::kMorphStatusFailed);
    return;
  }
  ShowMorphResult(r);
  SetStatus(scriv::kMorphStatusFinished);
}

// Rebuilds the text from sentences_, adds newly met parts of speech to MorphList, then walks the
// words in order and colours those whose part of speech is checked. New entries start unchecked,
// so the first run highlights nothing until some are checked and the analysis is run again.
void TAnaMorph::ShowMorphResult(const scriv::MorphResult& r) {
  QString text;
  for (const std::string& s : sentences_) text += Q(s) + QLatin1Char('\n');
  Morph->setPlainText(text);
  QTextCursor all(Morph->document());
  all.select(QTextCursor::Document);
  QTextCharFormat plain;
  plain.setBackground(Qt::white);
  plain.setForeground(Qt::black);
  all.setCharFormat(plain);

  // New parts of speech join the list; the ones there keep their check.
  for (const std::string& pos : scriv::PartsOfSpeech(r.words)) {
    const QString name = Q(pos);
    if (!MorphList->findItems(name, Qt::MatchExactly).isEmpty()) continue;
    // Passing the list as parent inserts the item, so no addItem call is needed.
    auto* item = new QListWidgetItem(name, MorphList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  auto checked = [this](const QString& pos) {
    // A part of speech that is not in the list counts as unchecked.
    const auto items = MorphList->findItems(pos, Qt::MatchExactly);
    return !items.isEmpty() && items.front()->checkState() == Qt::Checked;
  };

  QTextCharFormat marked;
  marked.setBackground(kHighlight);
  marked.setForeground(Qt::white);
  // Line breaks take one character here as in the document, so an offset found in this string
  // serves directly as a cursor position.
  const QString shown = Morph->document()->toPlainText();
  // The search only moves forward, which ties repeated words to later places. With the text "AB A"
  // and the words A, B, A, the matches are at 0, 1 and 3; searching from 0 each time would find
  // the first A twice.
  int selStart = 0;
  for (const scriv::Morpheme& w : r.words) {
    // An empty surface would match at any position and select nothing.
    if (!w.searched || w.surface.empty()) continue;
    const QString surface = Q(w.surface);
    const int at = shown.indexOf(surface, selStart);
    if (at < 0) continue;  // not in the text: nothing is selected or drawn
    // Left unchanged when a word is not found, so one miss does not disturb the words after it.
    selStart = at;
    QTextCursor c(Morph->document());
    c.setPosition(at);
    // The first call places cursor and anchor together; KeepAnchor then stretches the selection. A
    // word of 2 characters at 3 selects from 3 to 5.
    c.setPosition(at + static_cast<int>(surface.size()), QTextCursor::KeepAnchor);
    c.setCharFormat(checked(Q(w.partOfSpeech)) ? marked : plain);
  }
}

void TAnaMorph::Button10Click() {
  QListWidgetItem* item = KakariMoto->currentItem();
  // An item can be current without being selected, so both are tested.
  if (!item || !item->isSelected()) {
    Kakariuke->setPlainText(QString::fromUtf8(scriv::kMorphNoticeChooseLine));
    return;
  }
  // The sentence sent is the text as displayed, after DisplayText, rather than the entry in
  // sentences_.
  RunDependency(item->text().toStdString(), false);
}

void TAnaMorph::KakariMotoDblClick() { Button10Click(); }

void TAnaMorph::I1Click() {
  auto text = all_.prompt.input(kSingleCaption, kSingleLabel, "");
  // No value ends here without touching the view; a string that is present but empty still goes on
  // to RunDependency.
  if (!text) return;
  RunDependency(*text, true);
}

void TAnaMorph::RunDependency(const std::string& sentence, bool single) {
  if (running_) return;
  // A sentence typed in goes to the lower pane and one from the list to the upper, so each result
  // stays visible when the other kind is run.
  QWidget* view = single ? static_cast<QWidget*>(Kakariuke2) : static_cast<QWidget*>(Kakariuke);
  SetStatus(scriv::kMorphStatusRunning);
  const std::string dep = CabochaPath->text().toStdString();
  const std::string morph = ChasenPath->text().toStdString();
  const scriv::AnalyserRun run = run_;
  // sentence is captured by reference too; the caller's string lives until this call returns, and
  // that is after the worker has ended.
  const scriv::DependencyResult r = Await([&, run] {
    scriv::AnalyserRun withStop = run;
    withStop.stop = &stop_;
    return scriv::RunDependencyAnalysis(sentence, dep, morph, withStop);
  });
  if (!r.ok) {
    // A notice is split into lines and shown as it is; only real tool output goes through
    // CornerPass.
    ShowTree(view, scriv::SplitToolLines(r.notice));
    SetStatus(scriv::kMorphStatusFailed);
    return;
  }
  ShowTree(view, scriv::CornerPass(r.lines));
  SetStatus(scriv::kMorphStatusFinished);
}

void TAnaMorph::ShowTree(QWidget* view, const std::vector<std::string>& lines) {
  QString text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Line breaks go between lines, with none after the last: "a" and "b" give two lines. An empty
    // vector clears the view.
    if (i) text += QLatin1Char('\n');
    text += Q(lines[i]);
  }
  // QTextEdit and QPlainTextEdit have no common base with setPlainText, so the actual type is
  // found by cast; a view of another type is left alone.
  if (auto* rich = qobject_cast<QTextEdit*>(view))
    rich->setPlainText(text);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(view))
    plain->setPlainText(text);
}

#include "ui/Scriv_recop.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "net/participation.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_remote.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "記録オプション";
const char* const kMessageLabel = "記録するメッセージ";
const char* const kButton1 = "今からマーク";
const char* const kButton2 = "マーク解除";
const char* const kButton3 = "１秒マーク";
const char* const kButton4 = "５秒マーク";
const char* const kCommentLabel = "今回計測するファイルに残すコメント";
const char* const kTitles[] = {"タイトル", "設定値"};
const char* const kRows[] = {"記録コメント", "シチュエーション", "適用現場", "音源のジャンル",
                             "派遣依頼No"};
const char* const kSituations[] = {"会議室", "教室", "体育館", "屋外イベント", "映画", "音楽"};
const char* const kPlaces[] = {"学校", "自治体",   "イベント", "病院", "講演会・セミナー",
                               "会社", "サークル", "その他"};

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(Q(caption), parent);
  b->setObjectName(name);
  return b;
}

// The recording options as recording control reads them: the window's rows once it exists.
class WindowRecordingOptions : public scriv::RecordingOptionsHooks {
 public:
  explicit WindowRecordingOptions(ScrivWindows& all) : all_(all) {}
  std::vector<std::string> rows() const override {
    return all_.RecOp ? all_.RecOp->CommentRows() : RecordingOptionsHooks::rows();
  }
  void showRemoteStart() override {
    if (all_.Scriv_Remo) all_.Scriv_Remo->ShowRestore();
  }

 private:
  ScrivWindows& all_;
};
}  // namespace

TRecOp::TRecOp(ScrivWindows& all)
    : ScrivWindow(all, "TRecOp", QString::fromUtf8(kCaption), Qt::Window) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(Q(kMessageLabel), this));
  Message = new QLineEdit(Q(scriv::kDefaultMarkLabel), this);
  Message->setObjectName("Message");
  layout->addWidget(Message);
  auto* buttons = new QHBoxLayout;
  Button1 = MakeButton(this, "Button1", kButton1);
  Button2 = MakeButton(this, "Button2", kButton2);
  Button3 = MakeButton(this, "Button3", kButton3);
  Button4 = MakeButton(this, "Button4", kButton4);
  for (QPushButton* b : {Button1, Button2, Button3, Button4}) buttons->addWidget(b);
  layout->addLayout(buttons);
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");

  layout->addWidget(new QLabel(Q(kCommentLabel), this));
  RecComment = new QTableWidget(static_cast<int>(std::size(kRows)), 2, this);
  RecComment->setObjectName("RecComment");
  RecComment->setHorizontalHeaderLabels({Q(kTitles[0]), Q(kTitles[1])});
  RecComment->verticalHeader()->hide();
  RecComment->horizontalHeader()->setStretchLastSection(true);
  for (int r = 0; r < RecComment->rowCount(); ++r) {
    auto* key = new QTableWidgetItem(Q(kRows[r]));
    key->setFlags(key->flags() & ~Qt::ItemIsEditable);
    RecComment->setItem(r, 0, key);
    RecComment->setItem(r, 1, new QTableWidgetItem(QString()));
  }
  // Rows 1 and 2 choose from a pick list and still take any text.
  for (int r : {1, 2}) {
    auto* pick = new QComboBox(RecComment);
    pick->setEditable(true);
    pick->setObjectName(r == 1 ? "RecCommentPick1" : "RecCommentPick2");
    RecComment->setCellWidget(r, 1, pick);
  }
  RecComment->resizeColumnToContents(0);
  layout->addWidget(RecComment);
  resize(440, 340);

  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  FillPickLists();
  all.Form1->SetReadyBit(TForm1::kReadyRecOp);
}

TRecOp::~TRecOp() = default;

std::unique_ptr<scriv::RecordingOptionsHooks> TRecOp::MakeRecordingOptionsHooks(ScrivWindows& all) {
  return std::make_unique<WindowRecordingOptions>(all);
}

void TRecOp::Button1Click() { marks_.Begin(MessageText()); }
void TRecOp::Button3Click() { marks_.OneSecond(MessageText()); }
void TRecOp::Button4Click() { marks_.FiveSeconds(MessageText()); }
void TRecOp::Timer1Timer() { marks_.End(MessageText()); }

void TRecOp::SetMessage(const std::string& label) { Message->setText(Q(label)); }
std::string TRecOp::MessageText() const { return Message->text().toStdString(); }

std::vector<std::string> TRecOp::CommentRows() const {
  std::vector<std::string> out;
  for (int r = 0; r < RecComment->rowCount(); ++r) {
    QString value;
    if (auto* pick = qobject_cast<QComboBox*>(RecComment->cellWidget(r, 1)))
      value = pick->currentText();
    else if (QTableWidgetItem* item = RecComment->item(r, 1))
      value = item->text();
    out.push_back((RecComment->item(r, 0)->text() + "=" + value).toStdString());
  }
  return out;
}

void TRecOp::FillPickLists() {
  for (int r : {1, 2}) {
    auto* pick = qobject_cast<QComboBox*>(RecComment->cellWidget(r, 1));
    if (!pick) continue;
    const QString kept = pick->currentText();
    pick->clear();
    if (r == 1)
      for (const char* s : kSituations) pick->addItem(Q(s));
    else
      for (const char* s : kPlaces) pick->addItem(Q(s));
    pick->setCurrentIndex(-1);
    pick->setEditText(kept);
  }
}

void TRecOp::showEvent(QShowEvent* e) {
  FillPickLists();
  ScrivWindow::showEvent(e);
}

void TRecOp::sendControl(const std::string& word) { all_.link.broadcastControl(word); }

void TRecOp::recordDatagram(const std::string& source, int port, const std::string& text) {
  all_.Form1->net().RecordDatagram(source, port, text);
}

int TRecOp::channelIndex() const { return all_.Form1->net().channelIndex(); }

void TRecOp::showMarkOpen(bool open) {
  markOpen_ = open;
  QPalette p = Message->palette();
  p.setColor(QPalette::Base, open ? QColor(0, 255, 255) : palette().color(QPalette::Base));
  Message->setPalette(p);
}

void TRecOp::setTimerEnabled(bool on) {
  if (on)
    Timer1->start();
  else
    Timer1->stop();
}

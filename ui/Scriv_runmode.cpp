#include "ui/Scriv_runmode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_play.h"
#include "ui/Scriv_windows.h"

namespace {
const char* const kCaption = "運用モードの選定";
const char* const kHead1 = "どのように動作させますか？";
const char* const kHead2 = "運用方法によって、いろんな設定が必要になります。";
const char* const kHead3 = "ここでは、最適な設定を行うお手伝いをいたします。";
const char* const kTabRecord = "記録をしたいとき";
const char* const kTabReplay = "再生をしたいとき";
const char* const kChoiceText = "再生指示画面のCH選択で、再生したCHを選んでください。";
const char* const kChoiceCaption = "CH選択が必要です";

struct PanelText {
  const char* heading;
  const char* description;
  const char* remark;
  const char* picture;  // what the illustration shows
};
// Index = the panel's number.
const PanelText kPanels[8] = {
    {},
    {"★特定のCHデータのみ再生する場合。", "この場合は、再生されるCHを限定します。",
     "（再生指示画面でCHを選びます）", "1CH ▶ 班"},
    {"★複数人で１つの班を組む場合", "この場合は、１つの班を計測するよう、設定します。",
     "（全班員のデータを記録します）", "班 ＝ 全員"},
    {"★複数の班が混在する場合。", "この場合は、特定の班に限って計測するよう、設定します。",
     "（自分の班だけを記録します）", "A班 ｜ B班"},
    {"★複数のChが混在する場合。", "この場合は、同時に全Cｈを計測するよう、設定します。",
     "（1～12CHを同時に記録します）", "1CH … 12CH"},
    {"★特定のCH全員へ送ります。", "この場合は、全員が１つの入力を見る場合に使います。",
     "（全班員へ送ります）", "▶ 全員"},
    {"★特定の班のみにデータを送る", "この場合は、他の班と混信しないようにします。",
     "（入力者ごとに送ります）", "▶ 班員"},
    {"★全CHのデータを再生する場合", "１～１２CHすべてを同時に再生します。",
     "（CHを限定しません）", "1CH … 12CH ▶"},
};

// The illustration of a panel: its picture text on a white card.
QPixmap Picture(const char* text) {
  QPixmap pm(220, 140);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setPen(QPen(QColor(0x33, 0x66, 0x99), 2));
  p.drawRoundedRect(pm.rect().adjusted(2, 2, -3, -3), 8, 8);
  QFont f = p.font();
  f.setPointSize(16);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, QString::fromUtf8(text));
  return pm;
}

QLabel* PanelLabel(const char* text, QWidget* parent, bool bold = false) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  if (bold) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
  }
  return l;
}
}  // namespace

ModePanel::ModePanel(const char* name, const char* heading, const char* description,
                     const char* remark, QWidget* parent)
    : QFrame(parent) {
  setObjectName(QString::fromLatin1(name));
  setFrameShape(QFrame::StyledPanel);
  setCursor(Qt::PointingHandCursor);
  Heading = PanelLabel(heading, this, true);
  Description = PanelLabel(description, this);
  Remark = PanelLabel(remark, this);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(8, 4, 8, 4);
  for (QLabel* l : {Heading, Description, Remark}) {
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    lay->addWidget(l);
  }
}

void ModePanel::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void ModePanel::enterEvent(QEnterEvent* e) {
  QFrame::enterEvent(e);
  emit entered();
}

TRunMode::TRunMode(ScrivWindows& all)
    : ScrivWindow(all, "TRunMode", QString::fromUtf8(kCaption), Qt::Window) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x87, 0xCE, 0xEB));  // sky blue
  setPalette(pal);

  auto* lay = new QVBoxLayout(this);
  auto* head = PanelLabel(kHead1, this, true);
  QFont big = head->font();
  big.setPointSize(big.pointSize() + 4);
  head->setFont(big);
  lay->addWidget(head);
  lay->addWidget(new QLabel(QString::fromUtf8(kHead2), this));
  lay->addWidget(new QLabel(QString::fromUtf8(kHead3), this));

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  lay->addWidget(PageControl1, 1);
  Panel[0] = nullptr;
  Image[0] = nullptr;
  const int record[] = {2, 3, 4};
  const int replay[] = {1, 5, 6, 7};
  // Pictures: Panel2..4 -> Image1..3; Panel1 -> Image6, Panel5 -> Image5, Panel6 -> Image4,
  // Panel7 -> Image7.
  const int pictureOf[8] = {0, 6, 1, 2, 3, 5, 4, 7};
  auto page = [this, &pictureOf](const int* panels, int n, const char* caption) {
    auto* w = new QWidget(PageControl1);
    auto* row = new QHBoxLayout(w);
    auto* list = new QVBoxLayout;
    auto* pictures = new QVBoxLayout;
    for (int i = 0; i < n; ++i) {
      const int k = panels[i];
      const std::string name = "Panel" + std::to_string(k);
      Panel[k] = new ModePanel(name.c_str(), kPanels[k].heading, kPanels[k].description,
                               kPanels[k].remark, w);
      Panel[k]->setAutoFillBackground(true);
      list->addWidget(Panel[k]);
      const int img = pictureOf[k];
      Image[img] = new QLabel(w);
      Image[img]->setObjectName(QString("Image%1").arg(img));
      Image[img]->setPixmap(Picture(kPanels[k].picture));
      Image[img]->setVisible(i == 0);
      pictures->addWidget(Image[img]);
      connect(Panel[k], &ModePanel::entered, this, [this, k] { PanelEnter(k); });
    }
    list->addStretch(1);
    pictures->addStretch(1);
    row->addLayout(list, 1);
    row->addLayout(pictures);
    PageControl1->addTab(w, QString::fromUtf8(caption));
  };
  page(record, 3, kTabRecord);
  page(replay, 4, kTabReplay);

  connect(Panel[1], &ModePanel::clicked, this, [this] { Panel1Click(); });
  connect(Panel[2], &ModePanel::clicked, this, [this] { Panel2Click(); });
  connect(Panel[3], &ModePanel::clicked, this, [this] { Panel3Click(); });
  connect(Panel[4], &ModePanel::clicked, this, [this] { Panel4Click(); });
  connect(Panel[5], &ModePanel::clicked, this, [this] { Panel5Click(); });
  connect(Panel[6], &ModePanel::clicked, this, [this] { Panel6Click(); });
  connect(Panel[7], &ModePanel::clicked, this, [this] { Panel7Click(); });

  reloadPlayData = [this] { all_.TPlayWnd->LoadPlayData(true); };
  resize(640, 500);
  all.Form1->SetReadyBit(TForm1::kReadyRunMode);
}

void TRunMode::PanelEnter(int panel) {
  const int pictureOf[8] = {0, 6, 1, 2, 3, 5, 4, 7};
  const bool recordTab = panel >= 2 && panel <= 4;
  for (int k = 1; k <= 7; ++k) {
    if ((k >= 2 && k <= 4) != recordTab) continue;  // the other tab's pictures stay
    Image[pictureOf[k]]->setVisible(k == panel);
  }
}

void TRunMode::SetBroadcast(bool on) {
  all_.TPlayWnd->VBroadcastEnabled->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TRunMode::SetSelectCH(bool on) { all_.TPlayWnd->SelectCH->setChecked(on); }

// Only the selected entry changes: the listeners stay bound as they are until the channel
// selection next runs.
void TRunMode::OneChannelRule() {
  QComboBox* ch = all_.Form1->WorkCH;
  if (ch->currentIndex() == ch->count() - 1) ch->setCurrentIndex(0);
}

void TRunMode::Panel2Click() {
  SetBroadcast(true);
  OneChannelRule();
  hide();
}

void TRunMode::Panel3Click() {
  SetBroadcast(false);
  OneChannelRule();
  hide();
}

void TRunMode::Panel4Click() {
  SetBroadcast(true);
  QComboBox* ch = all_.Form1->WorkCH;
  if (ch->currentIndex() != ch->count() - 1) ch->setCurrentIndex(ch->count() - 1);
  hide();
}

void TRunMode::Panel1Click() {
  SetBroadcast(false);
  SetSelectCH(true);
  prompt().message(kChoiceCaption, kChoiceText, scriv::PromptIcon::Information);
  reloadPlayData();
  hide();
}

void TRunMode::Panel5Click() {
  SetBroadcast(true);
  SetSelectCH(false);
  reloadPlayData();
  hide();
}

void TRunMode::Panel6Click() {
  SetBroadcast(false);
  SetSelectCH(false);
  reloadPlayData();
  hide();
}

void TRunMode::Panel7Click() {
  SetBroadcast(false);
  SetSelectCH(false);
  reloadPlayData();
  hide();
}

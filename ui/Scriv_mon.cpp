#include "ui/Scriv_mon.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "core/prompt.h"
#include "net/participation.h"
#include "session/recorder_session.h"
#include "ui/Scriv_main.h"
#include "ui/Scriv_windows.h"
#include "core/codec.h"

namespace {
const char* const kCaption = "ｎ人モニター";
const char* const kTabNormal = "通常表示";
const char* const kTabSwap = "位置変更";
const char* const kKeyTitle = "名前（ＩＰ）";
const char* const kTextTitle = "入力文字";
const char* const kAdjustFinalPoint =
    "文字超過時、文末に※マーク表示(字数は解析画面のものを使います）";
const char* const kLabel1 = "☆フォントは右クリックで変更";
const char* const kFontChange = "フォント変更(&F)";
const char* const kBackColor = "背景色変更(&B)";
const char* const kN1A1 = "1行増加(&A)";
const char* const kN1D1 = "1行減少(&D)";
const char* const kFontFamily = "ＭＳ Ｐゴシック";

QString U(const char* s) { return QString::fromUtf8(s); }
QString Q(const std::string& s) { return QString::fromStdString(scriv::DisplayText(s)); }

QColor FromBgr(int bgr) { return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff); }
int ToBgr(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
}  // namespace

TScv_Mon::TScv_Mon(ScrivWindows& all) : ScrivWindow(all, "TScv_Mon", U(kCaption), Qt::Window) {
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");

  auto* normal = new QWidget;
  normal->setObjectName("TabNormal");
  auto* grid = new QGridLayout(normal);
  grid->setSpacing(1);
  for (int k = 0; k < kViewRows; ++k) {
    InName[k] = new QLineEdit(normal);
    InName[k]->setObjectName(QStringLiteral("InName%1").arg(k));
    InName[k]->setReadOnly(true);
    InText[k] = new QPlainTextEdit(normal);
    InText[k]->setObjectName(QStringLiteral("InText%1").arg(k));
    InText[k]->setReadOnly(true);
    InText[k]->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->addWidget(InName[k], k, 0);
    grid->addWidget(InText[k], k, 1);
  }
  grid->setColumnStretch(0, 23);
  grid->setColumnStretch(1, 77);

  auto* swap = new QWidget;
  swap->setObjectName("TabSwap");
  InputList = new QTableWidget(0, 2, swap);
  InputList->setObjectName("InputList");
  InputList->setHorizontalHeaderLabels({U(kKeyTitle), U(kTextTitle)});
  InputList->horizontalHeader()->setVisible(false);
  InputList->verticalHeader()->setVisible(false);
  InputList->horizontalHeader()->setStretchLastSection(true);
  InputList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  InputList->setSelectionMode(QAbstractItemView::NoSelection);
  InputList->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  InputList->verticalHeader()->setDefaultSectionSize(22);
  InputList->viewport()->installEventFilter(this);
  auto* swapLay = new QVBoxLayout(swap);
  swapLay->addWidget(InputList);

  PageControl1->addTab(normal, U(kTabNormal));
  PageControl1->addTab(swap, U(kTabSwap));

  AdjustFinalPoint = new QCheckBox(U(kAdjustFinalPoint), this);
  AdjustFinalPoint->setObjectName("AdjustFinalPoint");
  Label1 = new QLabel(U(kLabel1), this);
  Label1->setObjectName("Label1");
  Label1->setStyleSheet("color: green; font-weight: bold;");

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  connect(PopupMenu1->addAction(U(kFontChange)), &QAction::triggered, this,
          [this] { FontChangeClick(); });
  connect(PopupMenu1->addAction(U(kBackColor)), &QAction::triggered, this,
          [this] { BackColorClick(); });
  PopupMenu1->addSeparator();
  connect(PopupMenu1->addAction(U(kN1A1)), &QAction::triggered, this, [this] { N1A1Click(); });
  connect(PopupMenu1->addAction(U(kN1D1)), &QAction::triggered, this, [this] { N1D1Click(); });
  std::vector<QWidget*> withMenu{InputList};
  for (int k = 0; k < kViewRows; ++k) {
    withMenu.push_back(InName[k]);
    withMenu.push_back(InText[k]);
  }
  for (QWidget* w : withMenu) {
    w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(w, &QWidget::customContextMenuRequested, this,
            [this, w](const QPoint& p) { PopupMenu1->popup(w->mapToGlobal(p)); });
  }
  connect(AdjustFinalPoint, &QCheckBox::toggled, this, [this] { AdjustFinalPointClick(); });

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1, 1);
  lay->addWidget(AdjustFinalPoint);
  lay->addWidget(Label1);

  QFont f(U(kFontFamily));
  f.setPixelSize(15);
  ApplyFont(f);
  resize(520, 420);
  all.Form1->SetReadyBit(TForm1::kReadyMon);
}

// ---- Rows -------------------------------------------------------------------------------

int TScv_Mon::FindRow(const std::string& key) const {
  const QString k = Q(key);
  for (int r = 0; r < InputList->rowCount(); ++r)
    if (InputList->item(r, 0) && InputList->item(r, 0)->text() == k) return r;
  return -1;
}

void TScv_Mon::AppendRow(const std::string& key, const std::string& text) {
  const int r = InputList->rowCount();
  InputList->insertRow(r);
  InputList->setItem(r, 0, new QTableWidgetItem(Q(key)));
  InputList->setItem(r, 1, new QTableWidgetItem(Q(text)));
}

void TScv_Mon::SetValue(const std::string& key, const std::string& text) {
  const int r = FindRow(key);
  if (r < 0)
    AppendRow(key, text);
  else
    InputList->item(r, 1)->setText(Q(text));
  InputListStringsChange();
}

void TScv_Mon::RenameKey(const std::string& from, const std::string& to) {
  const int r = FindRow(from);
  if (r < 0) return;
  InputList->item(r, 0)->setText(Q(to));
  InputListStringsChange();
}

void TScv_Mon::ClearRows() {
  InputList->setRowCount(0);
  lastIntake_.clear();
  picked_ = false;
  InputListStringsChange();
}

void TScv_Mon::SetInputRows(const std::vector<Row>& rows) {
  std::set<std::string> now, before;
  for (const Row& r : rows) now.insert(r.first);
  for (const Row& r : lastIntake_) before.insert(r.first);
  // Intake renames a row in place when a typist's name becomes known.
  for (std::size_t i = 0; i < std::min(rows.size(), lastIntake_.size()); ++i) {
    const std::string& from = lastIntake_[i].first;
    const std::string& to = rows[i].first;
    if (from != to && !now.count(from) && !before.count(to) && FindRow(to) < 0) {
      const int r = FindRow(from);
      if (r >= 0) InputList->item(r, 0)->setText(Q(to));
    }
  }
  for (int r = InputList->rowCount(); r-- > 0;) {
    const QTableWidgetItem* key = InputList->item(r, 0);
    if (!key || !now.count(key->text().toStdString())) InputList->removeRow(r);
  }
  for (const Row& row : rows) {
    const int r = FindRow(row.first);
    if (r < 0)
      AppendRow(row.first, row.second);
    else if (InputList->item(r, 1)->text() != Q(row.second))
      InputList->item(r, 1)->setText(Q(row.second));
  }
  lastIntake_ = rows;
  if (picked_ && pickedRow_ >= InputList->rowCount()) picked_ = false;
  InputListStringsChange();
}

std::vector<TScv_Mon::Row> TScv_Mon::Rows() const {
  std::vector<Row> out;
  for (int r = 0; r < InputList->rowCount(); ++r)
    out.emplace_back(InputList->item(r, 0)->text().toStdString(),
                     InputList->item(r, 1)->text().toStdString());
  return out;
}

// ---- Handlers ---------------------------------------------------------------------------

void TScv_Mon::InputListStringsChange() {
  for (int k = 0; k < kViewRows && k < InputList->rowCount(); ++k) {
    const QString key = InputList->item(k, 0)->text();
    InName[static_cast<std::size_t>(k)]->setText(key);
    for (int r = 0; r < InputList->rowCount(); ++r) {
      if (InputList->item(r, 0)->text() == key) {
        if (InText[static_cast<std::size_t>(k)]->toPlainText() != InputList->item(r, 1)->text())
          InText[static_cast<std::size_t>(k)]->setPlainText(InputList->item(r, 1)->text());
        break;
      }
    }
  }
}

void TScv_Mon::InputListMouseDown(int row) {
  if (row < 0 || row >= InputList->rowCount()) return;
  if (!picked_) {
    picked_ = true;
    pickedRow_ = row;
    pickedRowText_ = {InputList->item(row, 0)->text().toStdString(),
                      InputList->item(row, 1)->text().toStdString()};
    for (int c = 0; c < 2; ++c) InputList->item(row, c)->setBackground(QColor(255, 0, 0));
    return;
  }
  for (int c = 0; c < 2; ++c) {
    InputList->item(pickedRow_, c)->setText(InputList->item(row, c)->text());
    InputList->item(pickedRow_, c)->setBackground(QBrush());
  }
  InputList->item(row, 0)->setText(Q(pickedRowText_.first));
  InputList->item(row, 1)->setText(Q(pickedRowText_.second));
  picked_ = false;
  InputList->viewport()->update();
  InputListStringsChange();
}

bool TScv_Mon::eventFilter(QObject* watched, QEvent* event) {
  if (watched == InputList->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::LeftButton) {
      InputListMouseDown(InputList->rowAt(static_cast<int>(me->position().y())));
      return true;
    }
  }
  return ScrivWindow::eventFilter(watched, event);
}

void TScv_Mon::ApplyFont(const QFont& font) {
  InputList->setFont(font);
  for (int k = 0; k < kViewRows; ++k) {
    InName[static_cast<std::size_t>(k)]->setFont(font);
    InText[static_cast<std::size_t>(k)]->setFont(font);
  }
}

void TScv_Mon::ApplyRowHeights() {
  const QFont f = InputList->font();
  const double pt = std::fabs(f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize());
  const int h = static_cast<int>(std::trunc(pt * 1.5 * lines_));
  InputList->verticalHeader()->setDefaultSectionSize(std::max(h, 1));
  for (int k = 0; k < kViewRows; ++k) {
    InName[static_cast<std::size_t>(k)]->setFixedHeight(std::max(h, 1));
    InText[static_cast<std::size_t>(k)]->setFixedHeight(std::max(h, 1));
  }
}

void TScv_Mon::FontChangeClick() {
  const QFont cur = InputList->font();
  scriv::Prompt::Font initial{
      cur.family().toStdString(),
      static_cast<int>(cur.pointSizeF() > 0 ? cur.pointSizeF() : cur.pixelSize())};
  auto chosen = prompt().chooseFont(initial);
  if (!chosen) return;
  QFont f(Q(chosen->family));
  f.setPointSize(chosen->pointSize > 0 ? chosen->pointSize : 1);
  ApplyFont(f);
  const int h = static_cast<int>(std::trunc(std::abs(chosen->pointSize) * 1.5 * lines_));
  InputList->verticalHeader()->setDefaultSectionSize(std::max(h, 1));
}

void TScv_Mon::BackColorClick() {
  const QColor cur = InputList->palette().color(QPalette::Base);
  auto chosen = prompt().chooseColor(ToBgr(cur));
  if (!chosen) return;
  const QString css = QStringLiteral("background-color: %1;").arg(FromBgr(*chosen).name());
  InputList->setStyleSheet(css);
  for (int k = 0; k < kViewRows; ++k) {
    InName[static_cast<std::size_t>(k)]->setStyleSheet(css);
    InText[static_cast<std::size_t>(k)]->setStyleSheet(css);
  }
}

void TScv_Mon::N1A1Click() {
  ++lines_;
  ApplyRowHeights();
}

void TScv_Mon::N1D1Click() {
  lines_ = std::max(1, lines_ - 1);
  ApplyRowHeights();
}

void TScv_Mon::AdjustFinalPointClick() {
  all_.recorder->participation().setAdjustFinalPoint(AdjustFinalPoint->isChecked());
}

/*
 * Sizes table columns to fit a sample text and keeps the first columns of a table in place while
 * the rest scroll sideways. The fixed columns are a second table view laid over the first, sharing
 * its model and selection. Signals carry widths, row heights and vertical scrolling across, and an
 * event filter on the table realigns the overlay. The table needs its model before the overlay is
 * built.
 */
#include "ui/grid_layout.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace scriv::ui {

QString WidestAddress() { return QStringLiteral("255.255.255.255"); }

QString WidestName() {
  // Full-width characters all have the same advance in a Japanese font.
  return QString(10, QChar(0x5B57));  // 字
}

// With text 100 pixels wide and a focus margin of 2, margin is 3 and the result 100 + 6 + 1 + 6 =
// 113.
int ColumnWidthFor(const QAbstractItemView* view, const QString& text) {
  const QFontMetrics fm(view->font());
  // The item delegate leaves a focus-frame margin and one pixel on each side of the text; the
  // grid line takes one more. A few pixels spare keep the text clear of the elision.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  return fm.horizontalAdvance(text) + 2 * margin + 1 + 6;
}

// Only ever widens, so several texts can be fitted in turn and the widest decides.
void FitColumn(QTableView* view, int column, const QString& text) {
  view->setColumnWidth(column, std::max(view->columnWidth(column), ColumnWidthFor(view, text)));
}

FrozenColumns::FrozenColumns(QTableView* table, int count)
    : QObject(table), table_(table), frozen_(new QTableView(table)), count_(count) {
  frozen_->setObjectName(table->objectName() + QStringLiteral("_Fixed"));
  frozen_->setModel(table->model());
  // Has to follow setModel, which gives the view a new selection model of its own and would undo
  // the sharing.
  frozen_->setSelectionModel(table->selectionModel());
  frozen_->setFocusPolicy(Qt::NoFocus);
  frozen_->setEditTriggers(table->editTriggers());
  frozen_->verticalHeader()->hide();
  frozen_->horizontalHeader()->setVisible(table->horizontalHeader()->isVisible());
  frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen_->setVerticalScrollMode(table->verticalScrollMode());
  frozen_->setFrameShape(QFrame::NoFrame);
  // The scrolled columns pass under the fixed ones.
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Both are children of the table, so stacking order decides which one is drawn on top and gets
  // the mouse.
  table->viewport()->stackUnder(frozen_);

  QHeaderView* columns = table->horizontalHeader();
  QHeaderView* rows = table->verticalHeader();
  connect(columns, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
    if (column < count_) {
      frozen_->setColumnWidth(column, size);
      UpdateGeometry();
    }
  });
  connect(rows, &QHeaderView::sectionResized, this,
          [this](int row, int, int size) { frozen_->setRowHeight(row, size); });
  // The two connections don't loop, because setValue emits nothing when the value is unchanged.
  // Values correspond because both views use the same vertical scroll mode.
  connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, table->verticalScrollBar(),
          &QAbstractSlider::setValue);
  connect(table->verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
          &QAbstractSlider::setValue);
  QAbstractItemModel* m = table->model();
  for (auto signal : {&QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved})
    connect(m, signal, this, [this] { UpdateColumns(); });
  connect(m, &QAbstractItemModel::modelReset, this, [this] { UpdateColumns(); });
  connect(m, &QAbstractItemModel::rowsInserted, this, [this] {
    if (QTableView* t = Table())
      frozen_->verticalHeader()->setDefaultSectionSize(t->verticalHeader()->defaultSectionSize());
  });
  table->installEventFilter(this);
  frozen_->verticalHeader()->setDefaultSectionSize(rows->defaultSectionSize());
  frozen_->horizontalHeader()->setDefaultSectionSize(columns->defaultSectionSize());
  UpdateColumns();
  frozen_->show();
}

bool FrozenColumns::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                            event->type() == QEvent::LayoutRequest))
    UpdateGeometry();
  return QObject::eventFilter(watched, event);
}

// Null once the table's destruction has passed its QTableView part, so callers test the result.
QTableView* FrozenColumns::Table() const { return qobject_cast<QTableView*>(table_); }

// Goes over all columns again, since an insertion or removal can move a column across the count_
// boundary. With count_ 2 and five columns, 0 and 1 show and 2 to 4 are hidden.
void FrozenColumns::UpdateColumns() {
  QTableView* table = Table();
  if (!table) return;
  const int columns = table->model()->columnCount();
  for (int c = 0; c < columns; ++c) {
    frozen_->setColumnHidden(c, c >= count_);
    if (c < count_) frozen_->setColumnWidth(c, table->columnWidth(c));
  }
  UpdateGeometry();
}

// With a 30-pixel row header, frame 1, fixed columns of 80 and 120, a 24-pixel column header and a
// viewport 300 high, the overlay sits at (31, 1) and measures 200 by 324. It includes the header's
// height because it draws its own.
void FrozenColumns::UpdateGeometry() {
  QTableView* table = Table();
  if (!table) return;
  int width = 0;
  const int shown = std::min(count_, table->model()->columnCount());
  for (int c = 0; c < shown; ++c) width += table->columnWidth(c);
  frozen_->setVisible(shown > 0);
  const int header =
      table->horizontalHeader()->isVisible() ? table->horizontalHeader()->height() : 0;
  frozen_->setGeometry(table->verticalHeader()->isVisible()
                           ? table->verticalHeader()->width() + table->frameWidth()
                           : table->frameWidth(),
                       table->frameWidth(), width, table->viewport()->height() + header);
}

}  // namespace scriv::ui

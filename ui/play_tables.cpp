/*
 * Serves two play data tables to Qt views cell by cell, converting stored text to QString only
 * when a view asks. Each model holds a reference to the window's shared_ptr, not a copy, so it
 * sees a swapped snapshot at once, while its row count changes only in Reset(). Between the swap
 * and Reset() the two can disagree, so the text lookup checks both the count given to the view and
 * the size of the current table.
 */
#include "ui/play_tables.h"

#include <QBrush>
#include <QColor>
#include <limits>

#include "core/codec.h"

namespace {
// Byte F4 starts the UTF-8 sequences from U+100000 up, a private use range. Only text holding it
// goes through DisplayText; the rest is converted directly.
QString QV(std::string_view s) {
  if (s.find('\xF4') != std::string_view::npos)
    return QString::fromStdString(scriv::DisplayText(s));
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Qt counts rows in int. The comparison is made in size_t, before a cast could overflow.
int ClampRows(std::size_t n) {
  return n > static_cast<std::size_t>(std::numeric_limits<int>::max())
             ? std::numeric_limits<int>::max()
             : static_cast<int>(n);
}

const char* const kTimeListTitles[PlayTimeListModel::kColumns] = {"☆", "時間", "名前", "入力"};
const char* const kInputLineTitles[PlayInputLineModel::kColumns] = {"時間", "文章"};

QVariant Title(const char* const* titles, int count, int section, Qt::Orientation orientation,
               int role) {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= count)
    return {};
  return QString::fromUtf8(titles[section]);
}
}  // namespace

// ---- TimeList2 --------------------------------------------------------------------------

PlayTimeListModel::PlayTimeListModel(const std::shared_ptr<const scriv::PlayData>& data,
                                     QObject* parent)
    : QAbstractTableModel(parent), data_(data) {}

// A valid parent is a cell, and cells of a flat table have no children, so it gets 0.
int PlayTimeListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}
int PlayTimeListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

// With 5 data rows Reset() sets rows_ to 4, and model rows 0 to 3 pass. If the holder then gets a
// table of 3, row 2 fails, as 2 + 1 < 3 is false.
bool PlayTimeListModel::HasRow(int row) const {
  // Row 0 of the data is the title row.
  return row >= 0 && row < rows_ && static_cast<std::size_t>(row) + 1 < data_->TimeList2.size();
}

QString PlayTimeListModel::Text(int row, int column) const {
  if (!HasRow(row) || column < 0 || column >= kColumns) return {};
  return QV(data_->TimeList2[static_cast<std::size_t>(row) + 1][static_cast<std::size_t>(column)]);
}

QVariant PlayTimeListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole: return Text(index.row(), index.column());
    case Qt::BackgroundRole: {
      // HasRow must come first, as it guards the index. A row that is gone counts as unmarked and
      // is white.
      const bool mark = HasRow(index.row()) &&
                        !data_->TimeList2[static_cast<std::size_t>(index.row()) + 1][0].empty();
      return QBrush(mark ? QColor(136, 136, 136) : QColor(Qt::white));
    }
    case Qt::ForegroundRole: return QBrush(QColor(Qt::black));
    default: return {};
  }
}

QVariant PlayTimeListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  return Title(kTimeListTitles, kColumns, section, orientation, role);
}

Qt::ItemFlags PlayTimeListModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void PlayTimeListModel::Reset() {
  beginResetModel();
  // The size is tested before the subtraction because it is unsigned: 0 - 1 would wrap to a huge
  // count.
  rows_ = ClampRows(data_->TimeList2.size() > 1 ? data_->TimeList2.size() - 1 : 0);
  endResetModel();
}

// ---- InputLineList ----------------------------------------------------------------------

PlayInputLineModel::PlayInputLineModel(const std::shared_ptr<const scriv::PlayData>& data,
                                       QObject* parent)
    : QAbstractTableModel(parent), data_(data) {}

int PlayInputLineModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}
int PlayInputLineModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QString PlayInputLineModel::Text(int row, int column) const {
  // This table has no title row, so model row and data row are the same.
  if (row < 0 || row >= rows_ || static_cast<std::size_t>(row) >= data_->InputLineList.size())
    return {};
  const auto cells = data_->InputLineList.row(static_cast<std::size_t>(row));
  switch (column) {
    case 0: return QV(cells.key);
    case 1: return QV(cells.value);
    default: return {};
  }
}

QVariant PlayInputLineModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole) return {};
  return Text(index.row(), index.column());
}

QVariant PlayInputLineModel::headerData(int section, Qt::Orientation orientation, int role) const {
  return Title(kInputLineTitles, kColumns, section, orientation, role);
}

Qt::ItemFlags PlayInputLineModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void PlayInputLineModel::Reset() {
  beginResetModel();
  rows_ = ClampRows(data_->InputLineList.size());
  endResetModel();
}

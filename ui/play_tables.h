#pragma once
// Read-only table models over the play data tables the Replay window shows: a loaded snapshot
// held by the window (the pointer it is given; never null). They read the cells on demand (a
// large event has ~100 000 rows: one item per cell would cost more memory than the data
// itself). The window points its holder at a new snapshot after each load and calls Reset();
// until then a model keeps the row count it was reset with and shows any row the snapshot
// does not have as empty.
#include <QAbstractTableModel>
#include <memory>

#include "replay/play_data.h"

// TimeList2: the play data's TimeList2 without its title row (model row r = data row r + 1).
// Mark rows (column 0 not empty) are drawn grey, every other row white; text is black.
class PlayTimeListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kColumns = 4;
  explicit PlayTimeListModel(const std::shared_ptr<const scriv::PlayData>& data,
                             QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The cell text; empty outside the table.
  QString Text(int row, int column) const;
  // Shows the table as it is now.
  void Reset();

 private:
  // Whether model row `row` is shown and still in the table.
  bool HasRow(int row) const;

  const std::shared_ptr<const scriv::PlayData>& data_;
  int rows_ = 0;
};

// InputLineList: time text and committed line, one row per key of the play data's map.
class PlayInputLineModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int kColumns = 2;
  explicit PlayInputLineModel(const std::shared_ptr<const scriv::PlayData>& data,
                              QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  QString Text(int row, int column) const;
  void Reset();

 private:
  const std::shared_ptr<const scriv::PlayData>& data_;
  int rows_ = 0;
};

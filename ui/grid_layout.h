#pragma once
// Column widths for the lists that show addresses and typist names, and a table whose first
// columns stay in view while the others scroll.
#include <QObject>
#include <QString>

class QAbstractItemView;
class QTableView;

namespace scriv::ui {

// The widest address and name a list must show whole: "255.255.255.255" and a name of ten
// full-width characters.
QString WidestAddress();
QString WidestName();

// Width of a column of `view` that shows `text` whole in the view's font, with the cell's
// margins and grid line.
int ColumnWidthFor(const QAbstractItemView* view, const QString& text);

// Sets the column's width to show `text` whole (never narrower than it is).
void FitColumn(QTableView* view, int column, const QString& text);

// Keeps the first `count` columns of `table` in place while the rest scroll horizontally: an
// overlay view over the same model and selection shows them, with the table's widths, row
// heights and vertical position.
class FrozenColumns : public QObject {
  Q_OBJECT
 public:
  FrozenColumns(QTableView* table, int count);
  QTableView* view() const { return frozen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateColumns();
  void UpdateGeometry();
  // The table while it is one: its model still signals while the table's own destructor has
  // already run (the model is one of its children), and then the table is no view any more.
  QTableView* Table() const;

  QObject* table_;
  QTableView* frozen_;
  int count_;
};

}  // namespace scriv::ui

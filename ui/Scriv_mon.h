#pragma once
// The input monitor: what each typist is typing at this moment. One row per typist in
// `InputList` (key = name or address, value = text in progress), the first ten rows also in
// a large-type view, and a row swap that lets the user order the typists.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "ui/scriv_window.h"

class TScv_Mon : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScv_Mon(ScrivWindows& all);

  using Row = std::pair<std::string, std::string>;
  static constexpr int kViewRows = 10;

  // Writers address rows by key: set a row's text (adding the row for a new key), rename a
  // row's key, empty the list.
  void SetValue(const std::string& key, const std::string& text);
  void RenameKey(const std::string& from, const std::string& to);
  void ClearRows();
  // Brings the list in step with intake's rows, keeping the order the user gave: rows are
  // updated by key, renamed in place, new keys appended, keys that are gone removed.
  void SetInputRows(const std::vector<Row>& rows);
  std::vector<Row> Rows() const;

  // Handlers.
  void InputListStringsChange();
  void InputListMouseDown(int row);
  void FontChangeClick();
  void BackColorClick();
  void N1A1Click();
  void N1D1Click();
  void AdjustFinalPointClick();

  int LinesPerRow() const { return lines_; }
  bool Picked() const { return picked_; }
  int ListRowHeight() const { return InputList->verticalHeader()->defaultSectionSize(); }

  QTabWidget* PageControl1;
  QTableWidget* InputList;
  std::array<QLineEdit*, kViewRows> InName{};
  std::array<QPlainTextEdit*, kViewRows> InText{};
  QCheckBox* AdjustFinalPoint;
  QLabel* Label1;
  QMenu* PopupMenu1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int FindRow(const std::string& key) const;
  void AppendRow(const std::string& key, const std::string& text);
  void ApplyRowHeights();
  void ApplyFont(const QFont& font);

  int lines_ = 1;
  bool picked_ = false;
  int pickedRow_ = -1;
  Row pickedRowText_;
  std::vector<Row> lastIntake_;
};

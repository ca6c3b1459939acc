#pragma once
// What every window of the program shares: the set of all windows, its caption and class
// name, show-and-restore, placement for the settings file, and the one place that enables and
// disables its controls.
#include <QLabel>
#include <QWidget>

namespace scriv {
class Prompt;
struct AppPaths;
}  // namespace scriv

class ScrivWindows;

class ScrivWindow : public QWidget {
  Q_OBJECT
 public:
  ScrivWindow(ScrivWindows& all, const char* className, const QString& caption,
              Qt::WindowFlags flags = Qt::Window);

  // Shows the window, restoring it when minimised, and brings it to the front.
  void ShowRestore();

  // Placement as the settings file keeps it.
  int PlaceTop() const { return y(); }
  int PlaceLeft() const { return x(); }
  void SetTop(int v) { move(x(), v); }
  void SetLeft(int v) { move(v, y()); }
  void SetWidth(int v) { resize(v, height()); }
  void SetHeight(int v) { resize(width(), v); }

  // Enables and disables the controls from the window's state; the only place that does.
  virtual void UpdateControls() {}

 protected:
  scriv::Prompt& prompt() const;
  const scriv::AppPaths& paths() const;
  ScrivWindows& all_;
};

// A label that reacts to a click, for the panels and link labels that act as buttons.
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;
};

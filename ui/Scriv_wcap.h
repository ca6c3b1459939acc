#pragma once
// The display window capture: freeze the screen (or the Mojiren window) and draw on it with a
// thick pen; step through the analysis window's proof-reading sentences.
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/scriv_window.h"

// A top-level window found by its window class: its id and its rectangle on the screen.
struct FoundWindow {
  WId id = 0;
  QRect rect;
};
// Looks up a top-level window by its window class (the class part of WM_CLASS on X11);
// nullopt where the platform has no such lookup (offscreen, Wayland) or no window matches.
// Platform files: Scriv_wcap_x11.cpp, Scriv_wcap_nolookup.cpp.
std::optional<FoundWindow> FindWindowByClass(const char* windowClass);

// The row of the 16 standard colours; a left click makes a colour the foreground colour.
class ColorGrid : public QWidget {
  Q_OBJECT
 public:
  explicit ColorGrid(QWidget* parent);
  static const QColor& Standard(int i);
  int ForegroundIndex() const { return foreground_; }
  QColor ForegroundColor() const { return Standard(foreground_); }
  void SetForegroundIndex(int i);
  QSize sizeHint() const override { return {16 * 13 + 2, 20}; }
 signals:
  void changed();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  int foreground_ = 0;
};

// The picture below the toolbar; its mouse events go to the capture window.
class PaintLayerView : public QWidget {
  Q_OBJECT
 public:
  explicit PaintLayerView(QWidget* parent) : QWidget(parent) {}
  QImage bitmap;
 signals:
  void mouseDown(Qt::MouseButton button, QPoint at);
  void mouseMove(QPoint at);
  void mouseUp(Qt::MouseButton button, QPoint at);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class TScrivW : public ScrivWindow {
  Q_OBJECT
 public:
  explicit TScrivW(ScrivWindows& all);

  static constexpr const char* kMojirenClass = "Tmojiren2e";
  static constexpr int kPenWidth = 5;

  void FormShow();
  void Button1Click();  // "写": take the picture
  void Button2Click();  // "字消": the clean picture again
  void Button3Click();  // "待機": standby
  void Button4Click();  // "書込開始": writing mode
  void Button5Click();  // "終了"
  void Button6Click();  // "←": previous proof-reading sentence
  void Button7Click();  // "→": next proof-reading sentence
  void CColorGrid1Change();
  void PaintLayerMouseDown(Qt::MouseButton button, QPoint at);
  void PaintLayerMouseMove(QPoint at);
  void PaintLayerMouseUp(Qt::MouseButton button, QPoint at);

  // The analysis window's screen copy ("画面写し"): shows this window and the analysis
  // window's review page maximised, then copies the whole screen and starts writing.
  void AnalysisScreenCopy();

  // The analysis window's previous- and next-sentence steps of its proof-reading page (set
  // where the windows are connected).
  std::function<void()> previousSentence;
  std::function<void()> nextSentence;

  bool writing() const { return writing_; }
  bool drawing() const { return drawing_; }
  QColor PenColor() const { return penColor_; }
  // Where the last picture came from (the rectangle of the screen or of the window).
  QRect SourceRect() const { return sourceRect_; }
  bool SourceWasWindow() const { return sourceWasWindow_; }

  QWidget* Panel1;
  QPushButton* Button1;
  QPushButton* Button4;
  QPushButton* Button3;
  QPushButton* Button2;
  QPushButton* Button5;
  ColorGrid* CColorGrid1;
  QCheckBox* getMojirenOnly;
  QLabel* Panel3;
  QPushButton* Button6;
  QPushButton* Button7;
  PaintLayerView* PaintLayer;
  QImage BackGround;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void StepSentence(const std::function<void()>& step);
  QRect ScreenRect() const;

  bool drawing_ = false;
  bool writing_ = false;
  QPoint last_;
  QColor penColor_;
  int penWidth_ = kPenWidth;
  QRect sourceRect_;
  bool sourceWasWindow_ = false;
};

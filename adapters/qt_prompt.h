/*
 * Implements the Prompt interface with modal Qt dialogs that share one optional parent widget. The
 * parent can be replaced between calls, and each dialog reads it when it opens.
 */
#pragma once
// The Prompt of the desktop program: message boxes and the standard dialogs of Qt.
#include <QPointer>
#include <QWidget>

#include "core/prompt.h"

namespace scriv {

class QtPrompt : public Prompt {
 public:
  explicit QtPrompt(QWidget* parent = nullptr) : parent_(parent) {}
  // Affects dialogs opened from now on. The widget is not owned, and null gives dialogs without a
  // parent.
  void setParent(QWidget* parent) { parent_ = parent; }

  bool askYesNo(const std::string& caption, const std::string& text, PromptIcon icon,
                bool defaultNo) override;
  void message(const std::string& caption, const std::string& text, PromptIcon icon) override;
  std::optional<std::string> chooseOpenFile(const std::string& caption, const std::string& filter,
                                            const std::string& initialPath) override;
  std::optional<std::string> chooseSaveFile(const std::string& caption, const std::string& filter,
                                            const std::string& initialPath) override;
  std::optional<std::string> chooseFolder(const std::string& caption,
                                          const std::string& initialPath) override;
  std::optional<std::string> input(const std::string& caption, const std::string& label,
                                   const std::string& initial) override;
  // Takes and returns 0x00BBGGRR, so 0x0000FF is red.
  std::optional<int> chooseColor(int initial) override;
  std::optional<Font> chooseFont(const Font& initial) override;

  // "desc|*.a;*.b|desc2|*.c" to Qt's "desc (*.a *.b);;desc2 (*.c)".
  static QString ToQtFilter(const std::string& filter);

 private:
  // QPointer turns null when the widget is destroyed, so a later dialog opens without a parent
  // instead of using a dangling pointer.
  QPointer<QWidget> parent_;
};

}  // namespace scriv

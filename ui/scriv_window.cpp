/*
 * Gives the program's windows their common start-up, restore and access to the shared set, and
 * turns mouse releases into label clicks.
 */
#include "ui/scriv_window.h"

#include <QMouseEvent>

#include "ui/Scriv_windows.h"

ScrivWindow::ScrivWindow(ScrivWindows& all, const char* className, const QString& caption,
                         Qt::WindowFlags flags)
    : QWidget(nullptr, flags), all_(all) {
  setObjectName(QString::fromLatin1(className));
  setWindowTitle(caption);
}

void ScrivWindow::ShowRestore() {
  // show() alone would leave a minimised window minimised.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

scriv::Prompt& ScrivWindow::prompt() const { return all_.prompt; }
const scriv::AppPaths& ScrivWindow::paths() const { return all_.paths; }

void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  // Dragging off the label before letting go cancels the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

#include "ui/Scriv_error.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QVBoxLayout>

#include "ui/Scriv_windows.h"
#include "core/codec.h"

namespace {
const char* const kCaption = "動作確認ログウィンドウ";
}

TScriv_ErrWnd::TScriv_ErrWnd(ScrivWindows& all)
    : ScrivWindow(all, "TScriv_ErrWnd", QString::fromUtf8(kCaption), Qt::Tool) {
  ErrList = new QListWidget(this);
  ErrList->setObjectName("ErrList");
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(ErrList);
  // A press is a click; the second press of a double click arrives as the double click, so
  // the copy made by the first press is what stays on the clipboard.
  ErrList->viewport()->installEventFilter(this);
  resize(480, 300);
}

void TScriv_ErrWnd::AddLine(const std::string& line) {
  ErrList->addItem(QString::fromStdString(scriv::DisplayText(line)));
}

QStringList TScriv_ErrWnd::Lines() const {
  QStringList out;
  for (int i = 0; i < ErrList->count(); ++i) out << ErrList->item(i)->text();
  return out;
}

void TScriv_ErrWnd::ErrListClick() {
  QGuiApplication::clipboard()->setText(Lines().join(QStringLiteral("\r\n")));
}

void TScriv_ErrWnd::ErrListDblClick() { ErrList->clear(); }

bool TScriv_ErrWnd::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ErrList->viewport()) {
    if (event->type() == QEvent::MouseButtonPress)
      ErrListClick();
    else if (event->type() == QEvent::MouseButtonDblClick)
      ErrListDblClick();
  }
  return ScrivWindow::eventFilter(watched, event);
}

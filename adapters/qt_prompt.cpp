/*
 * Shows each prompt as a modal Qt dialog and converts between the program's strings and Qt's. Text
 * on its way to a dialog goes through Q, while answers come back as UTF-8 through toStdString. A
 * cancelled chooser gives nullopt, so callers can tell it from a real answer. Calls block until
 * the dialog closes, but its event loop keeps handling other events meanwhile.
 */
#include "adapters/qt_prompt.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "core/codec.h"

namespace scriv {
namespace {

// Applies DisplayText before the conversion, also to initial paths and filters, not just to
// captions.
QString Q(const std::string& s) { return QString::fromStdString(scriv::DisplayText(s)); }

QMessageBox::Icon ToQt(PromptIcon icon) {
  switch (icon) {
    case PromptIcon::Information: return QMessageBox::Information;
    case PromptIcon::Warning: return QMessageBox::Warning;
    case PromptIcon::Error: return QMessageBox::Critical;
    case PromptIcon::Question: return QMessageBox::Question;
    // None leaves the switch and gets NoIcon; without a default label, compilers can warn about an
    // enumerator that is not handled.
    case PromptIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

QString QtPrompt::ToQtFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  QStringList out;
  // Parts are taken in pairs of description and patterns; a last part without a partner is
  // dropped, so "a|*.a|b" gives only "a (*.a)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // A description that has a parenthesis gets its last group replaced by the patterns:
    // "Log(old)|*.a;*.b" becomes "Log(*.a *.b)". One without gets the group appended.
    QString desc = parts[i];
    // "Scrivlog2 ログ(*.cap)" already names its patterns; Qt reads the last parentheses.
    if (!desc.contains(QLatin1Char('(')))
      desc += QStringLiteral(" (") + patterns + QLatin1Char(')');
    else
      desc = desc.left(desc.lastIndexOf(QLatin1Char('('))) + QLatin1Char('(') + patterns +
             QLatin1Char(')');
    out << desc;
  }
  return out.join(QStringLiteral(";;"));
}

bool QtPrompt::askYesNo(const std::string& caption, const std::string& text, PromptIcon icon,
                        bool defaultNo) {
  QMessageBox box(ToQt(icon), Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No, parent_);
  // Sets only which button Enter presses; the result is true for Yes alone, so dismissing the box
  // counts as No.
  box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void QtPrompt::message(const std::string& caption, const std::string& text, PromptIcon icon) {
  QMessageBox box(ToQt(icon), Q(caption), Q(text), QMessageBox::Ok, parent_);
  box.exec();
}

std::optional<std::string> QtPrompt::chooseOpenFile(const std::string& caption,
                                                    const std::string& filter,
                                                    const std::string& initialPath) {
  const QString f =
      QFileDialog::getOpenFileName(parent_, Q(caption), Q(initialPath), ToQtFilter(filter));
  // Qt returns an empty string when the dialog is cancelled.
  if (f.isEmpty()) return std::nullopt;
  return f.toStdString();
}

std::optional<std::string> QtPrompt::chooseSaveFile(const std::string& caption,
                                                    const std::string& filter,
                                                    const std::string& initialPath) {
  // QFileDialog asks before overwriting an existing file.
  const QString f =
      QFileDialog::getSaveFileName(parent_, Q(caption), Q(initialPath), ToQtFilter(filter));
  if (f.isEmpty()) return std::nullopt;
  return f.toStdString();
}

std::optional<std::string> QtPrompt::chooseFolder(const std::string& caption,
                                                  const std::string& initialPath) {
  const QString f = QFileDialog::getExistingDirectory(parent_, Q(caption), Q(initialPath));
  if (f.isEmpty()) return std::nullopt;
  return f.toStdString();
}

std::optional<std::string> QtPrompt::input(const std::string& caption, const std::string& label,
                                           const std::string& initial) {
  // The flag separates cancel from an accepted empty text, which is returned as an empty string.
  bool ok = false;
  const QString t =
      QInputDialog::getText(parent_, Q(caption), Q(label), QLineEdit::Normal, Q(initial), &ok);
  if (!ok) return std::nullopt;
  return t.toStdString();
}

std::optional<int> QtPrompt::chooseColor(int initial) {
  // Colours are 0x00BBGGRR, red in the low byte: 0xF0CAA6 is red 0xA6, green 0xCA, blue 0xF0. The
  // return value is packed the same way with a zero top byte.
  const QColor init(initial & 0xff, (initial >> 8) & 0xff, (initial >> 16) & 0xff);
  const QColor c = QColorDialog::getColor(init, parent_);
  // An invalid colour is how Qt reports cancel; black is valid and returns 0.
  if (!c.isValid()) return std::nullopt;
  return c.red() | (c.green() << 8) | (c.blue() << 16);
}

std::optional<Prompt::Font> QtPrompt::chooseFont(const Font& initial) {
  bool ok = false;
  const QFont f = QFontDialog::getFont(&ok, QFont(Q(initial.family), initial.pointSize), parent_);
  // On cancel getFont still returns the initial font, so only ok tells the two cases apart.
  if (!ok) return std::nullopt;
  return Font{f.family().toStdString(), f.pointSize()};
}

}  // namespace scriv

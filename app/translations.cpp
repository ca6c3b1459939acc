#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace scriv {

bool InstallJapaneseQtTranslations(QCoreApplication& app) {
  auto* qt = new QTranslator(&app);
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  // Qt's own folder first; a "translations" folder beside the program for a copy shipped with it.
  const QString folders[] = {
      QLibraryInfo::path(QLibraryInfo::TranslationsPath),
      QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
  for (const QString& folder : folders) {
    if (qt->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
      QCoreApplication::installTranslator(qt);
      return true;
    }
  }
  delete qt;
  return false;
}

}  // namespace scriv

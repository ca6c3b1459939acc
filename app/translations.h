#pragma once
// Qt's own texts (standard buttons, file dialogs, the overwrite question) in Japanese: the
// interface is Japanese whatever language the system is set to.
class QCoreApplication;

namespace scriv {

// Loads Qt's Japanese translations into the application; returns whether they were found
// (without them Qt's texts stay English).
bool InstallJapaneseQtTranslations(QCoreApplication& app);

}  // namespace scriv

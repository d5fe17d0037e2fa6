// The program speaks French: Qt's own dialogs and buttons too.
#pragma once
#include <QCoreApplication>

namespace sonavel {

// Sets the French locale and installs Qt's French translations (Debian's qt6-translations-l10n);
// false when they are not installed, in which case Qt's own texts stay in English.
bool InstallFrenchTranslations(QCoreApplication& app);

}  // namespace sonavel

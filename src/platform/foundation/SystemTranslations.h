#pragma once

#include <QLocale>

// The texts Qt's own windows show (the file dialog's buttons and labels, the
// standard buttons of message boxes) in the language of the phone the
// application is made for, as the system would show them there. They come from
// Qt's translation files (Debian: qt6-translations-l10n).
namespace SystemTranslations {

// Loads Qt's texts for `locale` into the running application (once; a second
// call for the same locale does nothing). False, with Qt's English left in
// place, when no translation file for it is installed.
bool install(const QLocale &locale = QLocale(QLocale::Chinese, QLocale::China));

} // namespace SystemTranslations

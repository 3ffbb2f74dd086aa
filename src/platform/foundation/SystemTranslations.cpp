/*
 * Installs Qt's own translations for a locale as a named child of the application, one per locale
 * name.
 */
#include "platform/foundation/SystemTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool SystemTranslations::install(const QLocale &locale)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return false;
    const QString name = QStringLiteral("velko-system-") + locale.name();
    // The object name marks the translator for this locale, so a repeated call finds it and
    // returns true without loading again.
    if (app->findChild<QTranslator *>(name, Qt::FindDirectChildrenOnly))
        return true;
    auto *translator = new QTranslator(app);
    translator->setObjectName(name);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        // A translator that failed is deleted rather than left as a child, so a later call tries
        // again.
        delete translator;
        return false;
    }
    return true;
}

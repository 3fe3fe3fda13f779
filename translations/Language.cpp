// The user's language from the system's locale, and the catalogues embedded for it.
#include "translations/Language.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

namespace {
struct Catalogues {
    QLocale::Language language;
    QStringList names;
};

// Embedded at build time (lrelease), so that a copied program or the Windows folder needs no
// file beside it. The Japanese holds the Qt texts the programs show too (QtTexts.cpp); the
// English catalogue holds only the plural forms ("1 line", "2 lines") of texts written as
// "%n lines".
const Catalogues spoken[] = {
    {QLocale::Japanese, {QStringLiteral("varnok_ja")}},
    {QLocale::English, {QStringLiteral("varnok_en")}},
};

void install(QCoreApplication& app, const Catalogues& catalogues)
{
    for (const QString& name : catalogues.names) {
        auto* translator = new QTranslator(&app);
        if (translator->load(name, QStringLiteral(":/i18n")))
            app.installTranslator(translator);
        else
            delete translator;
    }
}
} // namespace

QLocale::Language installTranslations(QCoreApplication& app, const QLocale& locale)
{
    // The user's order counts: English before Japanese gets English.
    for (const QString& name : locale.uiLanguages()) {
        QLocale::Language language = QLocale(name).language();
        if (language == QLocale::C)
            language = QLocale::English;
        for (const Catalogues& catalogues : spoken) {
            if (catalogues.language == language) {
                install(app, catalogues);
                return language;
            }
        }
    }
    install(app, spoken[1]);
    return QLocale::English;
}

void removeTranslations(QCoreApplication& app)
{
    for (QTranslator* t : app.findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}

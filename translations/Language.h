// The language of the programs' own texts: Japanese for a Japanese user, else the English the
// sources are written in.
#pragma once

#include <QLocale>

class QCoreApplication;

// Installs the catalogues of the first of the locale's preferred languages that the programs
// speak (Japanese, English); a user whose languages they do not speak gets English. Returns the
// language installed.
QLocale::Language installTranslations(QCoreApplication& app,
                                      const QLocale& locale = QLocale::system());
// Takes off again what installTranslations installed: the texts made after it are English.
void removeTranslations(QCoreApplication& app);

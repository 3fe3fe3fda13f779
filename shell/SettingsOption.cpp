// Finding "--settings" among the command-line parameters.
#include "shell/SettingsOption.h"

#include "fetch/StatusTexts.h"
#include "shell/SettingsTexts.h"

#include "platform/Cp932.h"
#include "shell/AutoSwitch.h"

#include <QFile>

namespace {
const QString optionName = QStringLiteral("--settings");
const QString optionWithValue = QStringLiteral("--settings=");

// "--settings /Auto": the file was forgotten, the switch was meant. Only a path that names a
// folder or an extension ("/automation/branch1.ini") is taken as a file when it starts so.
bool isBareAutoSwitch(const QString& parameter)
{
    const QString rest = parameter.mid(1);
    return isAutoSwitch(Cp932::fromUnicode(parameter)) && !rest.contains(u'/') &&
           !rest.contains(u'\\') && !rest.contains(u'.');
}
} // namespace

SettingsOption findSettingsOption(const QStringList& parameters, const QList<qsizetype>& unspelled)
{
    SettingsOption option;
    int uses = 0;
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QString& p = parameters[i];
        QString file;
        if (p == optionName) {
            if (i + 1 < parameters.size() && !isBareAutoSwitch(parameters[i + 1]))
                file = parameters[++i];
        } else if (p.startsWith(optionWithValue)) {
            file = p.mid(optionWithValue.size());
        } else {
            option.others << p;
            continue;
        }
        ++uses;
        option.given = true;
        if (file.isEmpty() && option.error.isEmpty())
            option.error = QString::fromUtf8(Texts::settingsOptionWithoutFile);
        else if (unspelled.contains(i) && option.error.isEmpty())
            option.error = QString::fromUtf8(Texts::settingsNameNotText).arg(file);
        option.file = file;
    }
    // One run, one file: which of two was meant is not for the program to guess.
    if (uses > 1)
        option.error = QString::fromUtf8(Texts::settingsOptionTwice);
    if (!option.error.isEmpty())
        option.file.clear();
    return option;
}

QList<qsizetype> unspelledParameters(int argc, const char* const* argv)
{
    QList<qsizetype> unspelled;
#ifndef Q_OS_WIN
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        if (QFile::encodeName(QString::fromLocal8Bit(bytes)) != bytes)
            unspelled << qsizetype(i - 1);
    }
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
    return unspelled;
}

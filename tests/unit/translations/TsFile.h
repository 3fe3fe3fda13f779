// Reads a Qt Linguist .ts file: each message with its context, source and whether its
// translation is finished (present, not marked unfinished, no empty plural form).
#pragma once

#include <QList>
#include <QString>

struct TsMessage {
    QString context;
    QString source;
    bool finished = false;
    bool used = true; // false for a message lupdate marked vanished or obsolete

    QString name() const { return context + QStringLiteral(": ") + source; }
    bool operator==(const TsMessage& other) const = default;
};

// The messages in the file's order; an unreadable or malformed file gives an error instead.
struct TsFile {
    QList<TsMessage> messages;
    QString error;
};
TsFile readTsFile(const QString& path);

// The names of the messages that are not finished, or that no source uses any more.
QStringList unfinishedMessages(const TsFile& file);

// The common reasons a file cannot be read or written, in Japanese before the system's own text.
#pragma once

#include <QString>
#include <QStringList>

enum class FileReason { NoSpace, NoPermission, ReadOnly, HeldByAnotherRun, NoSuchFolder };

// The texts this system gives for a reason, as the file layers put them into their messages
// (each layer asks the system for its own text, and some ask in more than one way).
QStringList systemTextsOf(FileReason reason);

// A message that ends in ": " and one of those texts gets the Japanese words before the text:
// "…に書き込めません: ディスクの空きがありません (No space left on device)". Any other message
// comes back as it is.
QString withJapaneseReason(const QString& message);

// On Windows the test's file is only written: a program cannot drop another handle's cache.
#include "LogFileTesting.h"

void writeUncached(const QString& path, const QByteArray& bytes)
{
    writeBytes(path, bytes);
}

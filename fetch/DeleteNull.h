// Removal of NUL bytes from the receive buffer, each removal traced.
#pragma once

#include <QByteArray>

class FetchWindow;
class Trace;

// Removes every NUL from text at or after from (the bytes before from are known to hold none)
// and leaves one "Null削除" line and one repaint of the trace window per NUL removed.
// Returns the number removed.
qsizetype DeleteNull(QByteArray& text, Trace& trace, FetchWindow& window, qsizetype from = 0);

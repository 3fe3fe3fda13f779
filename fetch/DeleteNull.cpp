// NUL removal in one pass over the bytes, however many NULs a long log brings.
#include "fetch/DeleteNull.h"

#include "fetch/FetchWindow.h"
#include "fetch/StatusTexts.h"
#include "platform/Cp932.h"
#include "trace/Trace.h"

#include <cstring>

namespace {
// Moves the non-NUL bytes of text from first on towards the front; returns the new size.
qsizetype compact(QByteArray& text, qsizetype first)
{
    char* data = text.data();
    const qsizetype size = text.size();
    qsizetype out = first;
    for (qsizetype in = first + 1; in < size; ++in) {
        if (data[in] != '\0')
            data[out++] = data[in];
    }
    return out;
}
} // namespace

qsizetype DeleteNull(QByteArray& text, Trace& trace, FetchWindow& window, qsizetype from)
{
    from = qBound(qsizetype(0), from, text.size());
    const void* nul = std::memchr(text.constData() + from, 0, size_t(text.size() - from));
    if (!nul)
        return 0;
    const qsizetype first = static_cast<const char*>(nul) - text.constData();
    const qsizetype kept = compact(text, first);
    const qsizetype removed = text.size() - kept;
    text.truncate(kept);

    // The trace shows the same as removing the NULs one at a time would: a line and a repaint
    // for each.
    static const QByteArray line = cp932Text(Texts::TraceOnly::nulRemoved);
    for (qsizetype i = 0; i < removed; ++i) {
        trace.TraceLine(line);
        window.repaintTrace();
    }
    return removed;
}

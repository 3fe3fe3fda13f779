// The trace operations; each costs time in proportion to the bytes it adds.
#include "trace/Trace.h"

namespace {
// Writers never pass a NUL; if one does, the text counts only up to it.
QByteArrayView upToNul(QByteArrayView text)
{
    const qsizetype nul = text.indexOf('\0');
    return nul < 0 ? text : text.first(nul);
}
} // namespace

void Trace::clear()
{
    text_.clear();
    ++resets_;
    changed();
}

void Trace::TraceLine(QByteArrayView text)
{
    const QByteArrayView t = upToNul(text);
    if (text_.isEmpty() || text_.endsWith("\r\n")) {
        text_ += t;
        text_ += "\r\n";
    } else {
        text_ += "\r\n";
        text_ += t;
    }
    changed();
}

void Trace::TraceAppend(QByteArrayView text)
{
    const QByteArrayView t = upToNul(text);
    if (t.isEmpty())
        return;
    text_ += t;
    changed();
}

void Trace::TraceHex(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    static const char digits[] = "0123456789ABCDEF";
    qsizetype at = text_.size();
    text_.resize(at + bytes.size() * 3);
    char* out = text_.data() + at;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        *out++ = digits[b >> 4];
        *out++ = digits[b & 15];
        *out++ = ' ';
    }
    changed();
}

void Trace::replaceByUser(const QByteArray& text)
{
    text_ = text;
    ++resets_;
}

void Trace::changed()
{
    if (onChanged)
        onChanged();
}

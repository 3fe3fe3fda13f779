// CP932 conversion through the system's own code page 932 tables.
#include "platform/Cp932.h"

#include <windows.h>

namespace {

constexpr UINT codePage = 932;

// One character's bytes: a lead byte and its trail, or one byte.
int unitLength(const char* at, qsizetype left)
{
    return left >= 2 && IsDBCSLeadByteEx(codePage, BYTE(*at)) ? 2 : 1;
}

// The characters of the bytes, or nothing when any of them is not CP932.
bool decodeStrict(const char* bytes, int size, QString& out)
{
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
    if (length <= 0)
        return false;
    out.resize(length);
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size,
                               reinterpret_cast<wchar_t*>(out.data()), length) == length;
}

// CP932 holds nothing beyond the BMP; a character there is one "?", not one per UTF-16 half.
QString withoutSurrogates(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!c.isSurrogate()) {
            out += c;
            continue;
        }
        out += u'?';
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return out;
}

} // namespace

namespace Cp932 {

QString toUnicode(const QByteArray& bytes)
{
    QString whole;
    if (bytes.isEmpty() || decodeStrict(bytes.constData(), int(bytes.size()), whole))
        return whole;
    // The system would put its own default character in; each refused byte shows as U+FFFD
    // instead, and the bytes after it are read anew.
    QString out;
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const int unit = unitLength(at, left);
        QString one;
        if (decodeStrict(at, unit, one)) {
            out += one;
            at += unit;
            left -= unit;
        } else {
            out += QChar(0xFFFD);
            ++at;
            --left;
        }
    }
    return out;
}

QByteArray fromUnicode(const QString& text)
{
    const QString bmp = withoutSurrogates(text);
    if (bmp.isEmpty())
        return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(bmp.utf16());
    const int size = int(bmp.size());
    // No best fit: a character CP932 lacks becomes "?", never a look-alike.
    const int length =
        WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0, "?", nullptr);
    if (length <= 0)
        return {};
    QByteArray out(length, Qt::Uninitialized);
    WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, size, out.data(), length, "?",
                        nullptr);
    return out;
}

} // namespace Cp932

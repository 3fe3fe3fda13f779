// CP932 conversion through glibc's iconv, one converter per direction, reused.
#include "platform/Cp932.h"

#include <cerrno>
#include <iconv.h>
#include <string>

namespace {

// Runs text through iconv in pieces and lets the caller decide what replaces input it refuses.
// Decoding and encoding both go through run() on a function-local static converter, made at first
// use and kept with its conversion state, so two threads must not convert in the same direction at
// once. If iconv_open failed, every conversion gives an empty result.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (cd_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts in, calling bad(out, in, left) for each position iconv refuses; bad must advance.
    template <typename Bad> std::string run(const char* in, size_t left, Bad bad)
    {
        std::string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            return out;
        // Back to the initial state, so nothing left from an earlier call on this shared converter
        // affects this text.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[16384];
        auto* src = const_cast<char*>(in);
        while (left > 0) {
            char* dst = buffer;
            size_t room = sizeof buffer;
            size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, dst - buffer);
            // E2BIG only means the buffer is full: src and left have already advanced, so the loop
            // goes on. Anything else, including a character cut off at the end of the input, goes
            // to bad.
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                bad(out, src, left);
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

Converter& decoder()
{
    static Converter c("UTF-8", "CP932");
    return c;
}

Converter& encoder()
{
    static Converter c("CP932", "UTF-8");
    return c;
}

size_t utf8Length(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

namespace Cp932 {

QString toUnicode(const QByteArray& bytes)
{
    std::string utf8 = decoder().run(bytes.constData(), bytes.size(),
                                     [](std::string& out, char*& src, size_t& left) {
                                         out += "\xEF\xBF\xBD"; // U+FFFD, one per refused byte
                                         ++src;
                                         --left;
                                     });
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QByteArray fromUnicode(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    std::string out =
        encoder().run(utf8.constData(), utf8.size(), [](std::string& o, char*& src, size_t& left) {
            o += '?';
            // Skips the whole character, so U+1F600 (F0 9F 98 80) gives one "?" and not four; the
            // min keeps left from wrapping below zero.
            size_t skip = std::min(left, utf8Length(static_cast<unsigned char>(*src)));
            src += skip;
            left -= skip;
        });
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

} // namespace Cp932

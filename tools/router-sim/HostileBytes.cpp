// Seeded generators for random bytes, IAC storms and endless lines.
#include "tools/router-sim/HostileBytes.h"

#include <random>

QByteArray randomBytes(quint32 seed, qsizetype size)
{
    std::mt19937 rng(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(rng() & 0xFF);
    return bytes;
}

QByteArray iacStorm(quint32 seed, qsizetype size)
{
    std::mt19937 rng(seed);
    QByteArray storm;
    storm.reserve(size + 6);
    while (storm.size() < size) {
        // Options stop below IAC, so every command keeps its length and the run stays parseable.
        const char option = char(rng() % 255);
        const unsigned kind = rng() % 5;
        if (kind == 4) {
            storm += '\xFF';
            storm += '\xFA';
            storm += option;
            storm += '\x01';
            storm += "\xFF\xF0";
        } else {
            storm += '\xFF';
            storm += char(0xFB + kind); // WILL, WONT, DO, DONT
            storm += option;
        }
    }
    return storm;
}

QByteArray longLinePart(qint64 from, qsizetype size)
{
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr qint64 alphabetLength = sizeof alphabet - 1;
    QByteArray part(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        part[i] = alphabet[(from + i) % alphabetLength];
    return part;
}

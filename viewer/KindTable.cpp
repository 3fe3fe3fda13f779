// Open addressing over the kind keys: a log has a few dozen kinds and every line looks one up.
#include "viewer/KindTable.h"

#include "viewer/Cp932Table.h"
#include "viewer/LineKind.h"

#include <QCoreApplication>

quint32 kindHash(QByteArrayView key)
{
    quint32 h = 2166136261u;
    for (char c : key)
        h = (h ^ uchar(c)) * 16777619u;
    return h;
}

KindTable::KindTable() : slots_(64, 0)
{
    idOf(LineKind::undatedKey());
    idOf(LineKind::separatorKey());
    idOf(QByteArrayLiteral("(other)"));
}

quint16 KindTable::idOf(QByteArrayView key)
{
    const quint32 h = kindHash(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const qint32 slot = slots_[i];
        if (slot == 0)
            return add(key, h);
        if (seeds_[slot - 1] == h && keys_[slot - 1] == key)
            return quint16(slot - 1);
    }
}

quint16 KindTable::add(QByteArrayView key, quint32 hash)
{
    if (keys_.size() >= MaxKinds)
        return Other;
    keys_.emplace_back(key.data(), key.size());
    seeds_.push_back(hash);
    counts_.push_back(0);
    if (keys_.size() * 2 > slots_.size())
        grow();
    else {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = qint32(keys_.size());
    }
    return quint16(keys_.size() - 1);
}

void KindTable::grow()
{
    slots_.assign(slots_.size() * 2, 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t id = 0; id < keys_.size(); ++id) {
        std::size_t i = seeds_[id] & mask;
        while (slots_[i] != 0)
            i = (i + 1) & mask;
        slots_[i] = qint32(id + 1);
    }
}

QString KindTable::name(quint16 id) const
{
    switch (id) {
    case Undated:
        return QCoreApplication::translate("KindTable", "Undated lines (prompt, command echo)");
    case Separator:
        return QCoreApplication::translate("KindTable", "Separator: log cleared or a gap");
    case Other:
        return QCoreApplication::translate("KindTable", "Other kinds");
    default:
        return Cp932Table::decode(keys_[id]);
    }
}

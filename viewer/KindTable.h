// The kinds of a log: each distinct kind key once, with an id, a count and a stable colour seed.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <vector>

class KindTable {
public:
    // Ids that every table has, in this order.
    enum : quint16 { Undated = 0, Separator = 1, Other = 2 };
    // Beyond this many kinds (a file that is not a router log) the rest count as Other.
    static constexpr int MaxKinds = 4096;

    KindTable();

    // The id of key, added when new.
    quint16 idOf(QByteArrayView key);
    int size() const { return int(keys_.size()); }
    const QByteArray& key(quint16 id) const { return keys_[id]; }
    // The name to show: the key decoded, or a description for the fixed kinds.
    QString name(quint16 id) const;
    // Hash of the key, the same for the same kind in every file and every run.
    quint32 colourSeed(quint16 id) const { return seeds_[id]; }

    qint64 count(quint16 id) const { return counts_[id]; }
    // n < 0 takes lines away, for a copy of an index that keeps only its first lines.
    void addCount(quint16 id, qint64 n) { counts_[id] += n; }

private:
    quint16 add(QByteArrayView key, quint32 hash);
    void grow();

    std::vector<QByteArray> keys_;
    std::vector<quint32> seeds_;
    std::vector<qint64> counts_;
    std::vector<qint32> slots_; // open addressing: id + 1, 0 for free
};

// FNV-1a, the table's hash and the colour seed.
quint32 kindHash(QByteArrayView key);

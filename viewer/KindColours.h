// The colour of each kind: the kinds with the most lines get the distinct colours, in order, so
// that no two of them share one; the kinds panel and the timeline ask the same table.
#pragma once

#include "viewer/KindTable.h"

#include <QColor>
#include <QIcon>

#include <vector>

class KindColours {
public:
    // As many colours as can be told apart at a glance; kinds beyond them share a neutral one.
    static constexpr int Distinct = 20;

    KindColours() = default;
    // Ranks the table's kinds by their counts as they are now.
    explicit KindColours(const KindTable& kinds);

    QColor colour(quint16 id) const;
    // The colour the kinds beyond the distinct ones share, and the fixed kinds' colours.
    static QColor shared();
    static QColor fixed(quint16 id);
    // The distinct colours, most lines first.
    static QColor distinct(int rank);

    bool operator==(const KindColours& other) const { return rank_ == other.rank_; }

private:
    std::vector<int> rank_; // by kind id: the place in the order of counts, or -1
};

QIcon kindSwatch(const QColor& colour);

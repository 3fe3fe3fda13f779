// A row table only when something is hidden: 4 bytes a shown line.
#include "viewer/RowMap.h"

#include <algorithm>

RowMap RowMap::all(qint64 lineCount)
{
    RowMap m;
    m.count_ = lineCount;
    return m;
}

RowMap RowMap::filtered(const LineIndex& index, const std::vector<bool>& shown,
                        const std::vector<quint32>* matching, TimeSpan span)
{
    const bool everyKind = std::all_of(shown.begin(), shown.end(), [](bool b) { return b; });
    if (everyKind && !matching && span.isEmpty())
        return all(index.lineCount());
    RowMap m;
    m.identity_ = false;
    // An undated line has no place in a span of time: with a span it is left out.
    auto keep = [&shown, span](quint16 kind, quint32 time) {
        return (kind >= shown.size() || shown[kind]) && (span.isEmpty() || span.contains(time));
    };
    if (matching) {
        for (quint32 line : *matching) {
            if (qint64(line) < index.lineCount() && keep(index.kind(line), index.time(line)))
                m.lines_.push_back(line);
        }
    } else {
        index.forEachLine(0, index.lineCount(), [&](qint64 line, quint16 kind, quint32 time) {
            if (keep(kind, time))
                m.lines_.push_back(quint32(line));
        });
    }
    m.lines_.shrink_to_fit();
    return m;
}

qint64 RowMap::rowAtOrAfter(qint64 line) const
{
    if (identity_)
        return qBound<qint64>(0, line, count_);
    return std::lower_bound(lines_.begin(), lines_.end(), quint32(qMax<qint64>(0, line))) -
           lines_.begin();
}

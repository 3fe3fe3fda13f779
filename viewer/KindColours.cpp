// A fixed list of colours far apart from each other (after K. Kelly's list), the strongest first,
// given out in the order of the kinds' counts.
#include "viewer/KindColours.h"

#include "viewer/Timeline.h"

#include <QPainter>
#include <QPixmap>

#include <iterator>

namespace {

const QRgb Palette[] = {0x0067a5, 0xf38400, 0x008856, 0xbe0032, 0x875692, 0xf3c300, 0xa1caf1,
                        0x882d17, 0xe68fac, 0x8db600, 0x604e97, 0xf99379, 0xc2b280, 0xb3446c,
                        0xdcd300, 0x654522, 0xe25822, 0x2b3d26, 0x4fa3a5, 0xf6a600};
static_assert(std::size(Palette) == KindColours::Distinct);
static_assert(KindColours::Distinct == StackedKinds);

} // namespace

KindColours::KindColours(const KindTable& kinds) : rank_(std::size_t(kinds.size()), -1)
{
    const std::vector<quint16> order = kindsByCount(kinds);
    for (std::size_t i = 0; i < order.size() && i < std::size_t(Distinct); ++i)
        rank_[order[i]] = int(i);
}

QColor KindColours::distinct(int rank)
{
    return QColor(Palette[rank]);
}

QColor KindColours::shared()
{
    return QColor(130, 130, 130);
}

QColor KindColours::fixed(quint16 id)
{
    switch (id) {
    case KindTable::Undated:
        return QColor(170, 170, 170);
    case KindTable::Separator:
        return QColor(90, 90, 90);
    default:
        return shared();
    }
}

QColor KindColours::colour(quint16 id) const
{
    if (id <= KindTable::Other)
        return fixed(id);
    const int rank = id < rank_.size() ? rank_[id] : -1;
    return rank >= 0 ? distinct(rank) : shared();
}

QIcon kindSwatch(const QColor& colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(colour);
    p.drawRect(0, 0, 11, 11);
    return QIcon(pixmap);
}

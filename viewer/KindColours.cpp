// A fixed list of distinct colours, one picked by the hash of the kind's key.
#include "viewer/KindColours.h"

#include <QPainter>
#include <QPixmap>

#include <iterator>

QColor kindColour(const KindTable& kinds, quint16 id)
{
    switch (id) {
    case KindTable::Undated:
        return QColor(170, 170, 170);
    case KindTable::Separator:
        return QColor(90, 90, 90);
    case KindTable::Other:
        return QColor(130, 130, 130);
    default:
        break;
    }
    // Colours far apart from each other (after K. Kelly's list), chosen by the key's hash.
    static const QRgb palette[] = {0xf3c300, 0x875692, 0xf38400, 0xa1caf1, 0xbe0032,
                                   0xc2b280, 0x008856, 0xe68fac, 0x0067a5, 0xf99379,
                                   0x604e97, 0xf6a600, 0xb3446c, 0xdcd300, 0x882d17,
                                   0x8db600, 0x654522, 0xe25822, 0x2b3d26, 0x4fa3a5};
    return QColor(palette[kinds.colourSeed(id) % std::size(palette)]);
}

QIcon kindSwatch(const KindTable& kinds, quint16 id)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(60, 60, 60));
    p.setBrush(kindColour(kinds, id));
    p.drawRect(0, 0, 11, 11);
    return QIcon(pixmap);
}

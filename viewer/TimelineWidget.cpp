// Bars per bin when they fit, else per pixel column with the bins under it added up.
#include "viewer/TimelineWidget.h"

#include "viewer/KindColours.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeZone>
#include <QToolTip>

namespace {

QString timeText(quint32 t, const char* format)
{
    return QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc()).toString(QLatin1String(format));
}

} // namespace

TimelineWidget::TimelineWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timeline"));
    setMinimumHeight(90);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void TimelineWidget::setTimeline(Timeline timeline, const KindTable& kinds)
{
    timeline_ = std::move(timeline);
    colours_.clear();
    for (quint16 id : timeline_.stacked)
        colours_.push_back(kindColour(kinds, id));
    colours_.push_back(kindColour(kinds, KindTable::Other));
    update();
}

void TimelineWidget::setShownSpan(quint32 first, quint32 last)
{
    if (first == shownFirst_ && last == shownLast_)
        return;
    shownFirst_ = first;
    shownLast_ = last;
    update();
}

QRect TimelineWidget::plotArea() const
{
    return rect().adjusted(48, 8, -8, -20);
}

int TimelineWidget::binAtX(int x) const
{
    const QRect a = plotArea();
    if (timeline_.bins == 0 || x < a.left() || x > a.right())
        return -1;
    return qBound(0, int(qint64(x - a.left()) * timeline_.bins / a.width()), timeline_.bins - 1);
}

double TimelineWidget::xOfTime(quint32 t) const
{
    const QRect a = plotArea();
    const double span = double(timeline_.bins) * timeline_.binSeconds;
    return a.left() + (double(t) - timeline_.start) / span * a.width();
}

QString TimelineWidget::binLabel(int bin) const
{
    const quint32 t = timeline_.start + quint32(bin) * timeline_.binSeconds;
    return timeline_.binSeconds == 3600 ? timeText(t, "yyyy/MM/dd HH:00")
                                        : timeText(t, "yyyy/MM/dd");
}

void TimelineWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRect a = plotArea();
    p.fillRect(a, palette().base());
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(a.adjusted(0, 0, -1, -1));
    if (timeline_.bins == 0) {
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(a, Qt::AlignCenter, QStringLiteral("No dated lines to show"));
        return;
    }
    // Columns of pixels: each adds up the bins under it, so the scale is the tallest column.
    const int width = a.width();
    const int cols = timeline_.columns();
    std::vector<quint32> sums(std::size_t(width) * cols, 0);
    quint32 tallest = 1;
    for (int x = 0; x < width; ++x) {
        const int b0 = int(qint64(x) * timeline_.bins / width);
        const int b1 = qMax(b0 + 1, int(qint64(x + 1) * timeline_.bins / width));
        quint32 column = 0;
        for (int b = b0; b < b1 && b < timeline_.bins; ++b) {
            for (int c = 0; c < cols; ++c) {
                sums[std::size_t(x) * cols + c] += timeline_.count(b, c);
                column += timeline_.count(b, c);
            }
        }
        tallest = qMax(tallest, column);
    }
    const double scale = double(a.height() - 2) / tallest;
    for (int x = 0; x < width; ++x) {
        double y = a.bottom();
        for (int c = 0; c < cols; ++c) {
            const quint32 n = sums[std::size_t(x) * cols + c];
            if (n == 0)
                continue;
            const double h = n * scale;
            p.fillRect(QRectF(a.left() + x, y - h, 1, h), colours_[std::size_t(c)]);
            y -= h;
        }
    }
    if (shownFirst_ && shownLast_) {
        const double x0 = xOfTime(qMin(shownFirst_, shownLast_));
        const double x1 = xOfTime(qMax(shownFirst_, shownLast_) + 1);
        const QRectF mark(x0, a.top(), qMax(3.0, x1 - x0), a.height());
        p.fillRect(mark, QColor(40, 100, 220, 50));
        p.setPen(QPen(QColor(40, 100, 220), 1));
        p.drawRect(mark);
    }
    p.setPen(palette().color(QPalette::Text));
    const QString most = QStringLiteral("%L1").arg(tallest);
    p.drawText(QRect(0, a.top() - 4, a.left() - 4, 16), Qt::AlignRight | Qt::AlignTop, most);
    p.drawText(QRect(0, a.bottom() - 12, a.left() - 4, 16), Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("0"));
    const int labels = qMax(2, width / 170);
    for (int i = 0; i < labels; ++i) {
        const int bin = int(qint64(i) * (timeline_.bins - 1) / (labels - 1));
        const int x = a.left() + int(qint64(bin) * width / timeline_.bins);
        const QString text = binLabel(bin);
        const int w = fontMetrics().horizontalAdvance(text);
        const int left = qBound(0, x - w / 2, this->width() - w);
        p.drawLine(x, a.bottom(), x, a.bottom() + 3);
        p.drawText(QRect(left, a.bottom() + 3, w, 16), Qt::AlignCenter, text);
    }
}

void TimelineWidget::mousePressEvent(QMouseEvent* e)
{
    const int bin = binAtX(int(e->position().x()));
    if (bin < 0)
        return;
    // An empty bin goes to the next one that has lines.
    for (int b = bin; b < timeline_.bins; ++b) {
        if (timeline_.firstLine[std::size_t(b)] >= 0) {
            emit lineClicked(timeline_.firstLine[std::size_t(b)]);
            return;
        }
    }
}

bool TimelineWidget::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int bin = binAtX(help->pos().x());
        if (bin >= 0)
            QToolTip::showText(
                help->globalPos(),
                QStringLiteral("%1: %L2 lines").arg(binLabel(bin)).arg(timeline_.total(bin)), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

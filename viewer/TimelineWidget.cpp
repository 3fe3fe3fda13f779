// One bar per bin, the bins spread over the columns they were built for; times under the axis at a
// round step wide enough for their labels, never overlapping and never cut at the edges.
#include "viewer/TimelineWidget.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeZone>
#include <QToolButton>
#include <QToolTip>

#include <cmath>

namespace {

constexpr int Gap = 10;      // between two labels under the axis
constexpr int DragSlack = 3; // pixels a press may move and still be a click
const QColor EdgeColour(214, 96, 0);

QDateTime dateTime(qint64 t)
{
    return QDateTime::fromSecsSinceEpoch(t, QTimeZone::utc());
}

QString timeText(qint64 t, const char* format)
{
    return dateTime(t).toString(QLatin1String(format));
}

// A step between two labels: seconds, or months for the long ones.
struct Step {
    qint64 seconds;
    int months;
    const char* format;
    double approxSeconds() const { return seconds ? double(seconds) : months * 30.44 * 86400; }
};

const Step Steps[] = {
    {1, 0, "HH:mm:ss"},        {2, 0, "HH:mm:ss"},        {5, 0, "HH:mm:ss"},
    {10, 0, "HH:mm:ss"},       {15, 0, "HH:mm:ss"},       {30, 0, "HH:mm:ss"},
    {60, 0, "MM/dd HH:mm"},    {120, 0, "MM/dd HH:mm"},   {300, 0, "MM/dd HH:mm"},
    {600, 0, "MM/dd HH:mm"},   {900, 0, "MM/dd HH:mm"},   {1800, 0, "MM/dd HH:mm"},
    {3600, 0, "MM/dd HH:mm"},  {7200, 0, "MM/dd HH:mm"},  {10800, 0, "MM/dd HH:mm"},
    {21600, 0, "MM/dd HH:mm"}, {43200, 0, "MM/dd HH:mm"}, {86400, 0, "yyyy/MM/dd"},
    {172800, 0, "yyyy/MM/dd"}, {604800, 0, "yyyy/MM/dd"}, {1209600, 0, "yyyy/MM/dd"},
    {0, 1, "yyyy/MM"},         {0, 2, "yyyy/MM"},         {0, 3, "yyyy/MM"},
    {0, 6, "yyyy/MM"},         {0, 12, "yyyy"},           {0, 24, "yyyy"},
    {0, 60, "yyyy"},           {0, 120, "yyyy"},          {0, 600, "yyyy"},
};

// The first tick at or after t, and the one after a tick.
qint64 firstTick(const Step& s, qint64 t)
{
    if (s.seconds)
        return (t + s.seconds - 1) / s.seconds * s.seconds;
    const QDate d = dateTime(t).date();
    int month = d.year() * 12 + d.month() - 1;
    month = (month + s.months - 1) / s.months * s.months;
    return QDateTime(QDate(month / 12, month % 12 + 1, 1), QTime(0, 0), QTimeZone::utc())
        .toSecsSinceEpoch();
}

qint64 nextTick(const Step& s, qint64 tick)
{
    return s.seconds ? tick + s.seconds : dateTime(tick).addMonths(s.months).toSecsSinceEpoch();
}

QString spanText(qint64 from, qint64 to)
{
    return QStringLiteral("%1 – %2").arg(timeText(from, "yyyy/MM/dd HH:mm:ss"),
                                         timeText(to, "yyyy/MM/dd HH:mm:ss"));
}

} // namespace

TimelineWidget::TimelineWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("timeline"));
    setMinimumHeight(90);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setCursor(Qt::PointingHandCursor);
    axisWidth_ = fontMetrics().horizontalAdvance(QStringLiteral("%L1").arg(88888)) + 10;
    rebuildTimer_.setSingleShot(true);
    rebuildTimer_.setInterval(40); // a window dragged wider builds once it rests a moment
    connect(&rebuildTimer_, &QTimer::timeout, this, [this] {
        if (request().columns != builtFor_)
            emit rebuildWanted();
    });
    whole_ = new QToolButton(this);
    whole_->setObjectName(QStringLiteral("timelineWholeSpan"));
    whole_->setText(tr("Whole span"));
    whole_->setToolTip(tr("Show every time again (Escape, or a double click on the timeline)"));
    whole_->hide();
    connect(whole_, &QToolButton::clicked, this, &TimelineWidget::showWholeSpan);
}

void TimelineWidget::setTimeline(Timeline timeline, const KindColours& colours)
{
    std::vector<QColor> stacked;
    for (quint16 id : timeline.stacked)
        stacked.push_back(colours.colour(id));
    setTimeline(std::move(timeline), std::move(stacked));
}

void TimelineWidget::setTimeline(Timeline timeline, std::vector<QColor> colours)
{
    timeline_ = std::move(timeline);
    builtFor_ = request().columns;
    colours_ = std::move(colours);
    colours_.resize(timeline_.stacked.size(), KindColours::shared());
    colours_.push_back(KindColours::shared());
    // A number wider than the axis: make room, and build again for the narrower plot.
    const int wanted = fontMetrics().horizontalAdvance(axisMaximum()) + 10;
    if (wanted > axisWidth_) {
        axisWidth_ = wanted;
        rebuildTimer_.start();
    }
    update();
}

void TimelineWidget::setTimeline(Timeline timeline, const KindTable& kinds)
{
    setTimeline(std::move(timeline), KindColours(kinds));
}

void TimelineWidget::setShownSpan(quint32 first, quint32 last)
{
    if (first == shownFirst_ && last == shownLast_)
        return;
    shownFirst_ = first;
    shownLast_ = last;
    update();
}

TimelineRequest TimelineWidget::request() const
{
    return {qMax(1, plotArea().width()), edgeWidth(), chosen_};
}

void TimelineWidget::chooseSpan(TimeSpan span)
{
    if (span.to < span.from)
        std::swap(span.from, span.to);
    if (span == chosen_)
        return;
    chosen_ = span;
    whole_->setVisible(!chosen_.isEmpty());
    emit spanChosen(chosen_.from, chosen_.to);
    emit rebuildWanted();
}

QRect TimelineWidget::plotArea() const
{
    return rect().adjusted(axisWidth_, 8, -8, -(fontMetrics().height() + 8));
}

int TimelineWidget::edgeWidth() const
{
    return fontMetrics().horizontalAdvance(QStringLiteral("◀")) + 8;
}

QRect TimelineWidget::barsArea() const
{
    const int edge = edgeWidth();
    return plotArea().adjusted(timeline_.leftEdge ? edge : 0, 0, timeline_.rightEdge ? -edge : 0,
                               0);
}

TimelineWidget::Part TimelineWidget::partAt(int x) const
{
    const QRect a = plotArea(), bars = barsArea();
    if (timeline_.bins == 0 || x < a.left() || x > a.right())
        return Nowhere;
    if (x < bars.left())
        return Before;
    return x > bars.right() ? After : Bars;
}

int TimelineWidget::binAtX(int x) const
{
    const QRect a = barsArea();
    if (partAt(x) != Bars)
        return -1;
    return qBound(0, int(qint64(x - a.left()) * timeline_.bins / a.width()), timeline_.bins - 1);
}

double TimelineWidget::xOfTime(qint64 t) const
{
    const QRect a = barsArea();
    const double span = double(timeline_.end() - timeline_.start);
    return a.left() + (double(t) - timeline_.start) / span * a.width();
}

quint32 TimelineWidget::timeAtX(int x) const
{
    const QRect a = barsArea();
    const double share = qBound(0.0, double(x - a.left()) / a.width(), 1.0);
    const qint64 t = timeline_.start + qint64(share * double(timeline_.end() - timeline_.start));
    return quint32(qBound<qint64>(timeline_.start, t, timeline_.end() - 1));
}

QString TimelineWidget::axisMaximum() const
{
    return QStringLiteral("%L1").arg(timeline_.tallest);
}

void TimelineWidget::resizeEvent(QResizeEvent*)
{
    const QRect a = plotArea();
    whole_->adjustSize();
    whole_->move(a.right() - whole_->width() - 2, a.top() + 2);
    if (request().columns != builtFor_)
        rebuildTimer_.start();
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
        p.drawText(a, Qt::AlignCenter, tr("No dated lines to show"));
        return;
    }
    const QRect bars = barsArea();
    drawBars(p, bars);
    drawEdges(p);
    if (shownFirst_ && shownLast_) {
        const double x0 = qMax<double>(bars.left(), xOfTime(qMin(shownFirst_, shownLast_)));
        const double x1 =
            qMin<double>(bars.right() + 1, xOfTime(qint64(qMax(shownFirst_, shownLast_)) + 1));
        if (x1 >= x0) {
            const QRectF mark(x0, a.top(), qMax(3.0, x1 - x0), a.height());
            p.fillRect(mark, QColor(40, 100, 220, 50));
            p.setPen(QPen(QColor(40, 100, 220), 1));
            p.drawRect(mark);
        }
    }
    if (pressX_ >= 0 && qAbs(dragX_ - pressX_) > DragSlack) {
        const int x0 = qBound(bars.left(), qMin(pressX_, dragX_), bars.right());
        const int x1 = qBound(bars.left(), qMax(pressX_, dragX_), bars.right());
        p.fillRect(QRect(x0, a.top(), x1 - x0 + 1, a.height()), QColor(255, 170, 0, 70));
    }
    drawAxis(p);
}

void TimelineWidget::drawBars(QPainter& p, const QRect& bars) const
{
    // Bin b covers the columns from its left edge to the next bin's: one column each when the
    // timeline was built for this width, wider for a short span with few bins.
    const double scale = double(bars.height() - 2) / qMax<quint32>(1, timeline_.tallest);
    const int cols = timeline_.columns();
    for (int b = 0; b < timeline_.bins; ++b) {
        const int x0 = bars.left() + int(qint64(b) * bars.width() / timeline_.bins);
        const int x1 = bars.left() + int(qint64(b + 1) * bars.width() / timeline_.bins);
        double y = bars.bottom();
        for (int c = 0; c < cols; ++c) {
            const quint32 n = timeline_.count(b, c);
            if (n == 0)
                continue;
            const double h = n * scale;
            p.fillRect(QRectF(x0, y - h, qMax(1, x1 - x0), h), colours_[std::size_t(c)]);
            y -= h;
        }
    }
}

void TimelineWidget::drawEdges(QPainter& p) const
{
    const QRect a = plotArea(), bars = barsArea();
    auto edge = [&](const QRect& r, const Timeline::Outside& o, const QString& arrow) {
        if (r.width() <= 0 || o.lines == 0)
            return;
        QColor tint = EdgeColour;
        tint.setAlpha(40);
        p.fillRect(r, tint);
        p.setPen(EdgeColour);
        p.drawText(r, Qt::AlignCenter, arrow);
    };
    edge(QRect(a.left() + 1, a.top() + 1, bars.left() - a.left() - 1, a.height() - 2),
         timeline_.before, QStringLiteral("◀"));
    edge(QRect(bars.right() + 1, a.top() + 1, a.right() - bars.right() - 1, a.height() - 2),
         timeline_.after, QStringLiteral("▶"));
}

std::vector<TimelineWidget::AxisLabel> TimelineWidget::axisLabels() const
{
    std::vector<AxisLabel> out;
    if (timeline_.bins == 0)
        return out;
    const QFontMetrics fm = fontMetrics();
    const QRect a = plotArea(), bars = barsArea();
    const int top = a.bottom() + 4, h = fm.height();
    auto fits = [&out](const QRect& r) {
        for (const AxisLabel& l : out) {
            if (r.left() < l.rect.right() + Gap && l.rect.left() < r.right() + Gap)
                return false;
        }
        return true;
    };
    // The counts of the lines outside first, under their markers.
    if (timeline_.leftEdge && timeline_.before.lines) {
        const QString text = QStringLiteral("%L1").arg(timeline_.before.lines);
        out.push_back({QRect(qMax(0, a.left()), top, fm.horizontalAdvance(text), h), text, -1});
    }
    if (timeline_.rightEdge && timeline_.after.lines) {
        const QString text = QStringLiteral("%L1").arg(timeline_.after.lines);
        const int w = fm.horizontalAdvance(text);
        const QRect r(qMin(a.right() + 1, width()) - w, top, w, h);
        if (fits(r))
            out.push_back({r, text, -1});
    }
    const double perSecond = double(bars.width()) / double(timeline_.end() - timeline_.start);
    for (const Step& s : Steps) {
        const int w = fm.horizontalAdvance(timeText(timeline_.start, s.format));
        if (s.approxSeconds() * perSecond < w + 2 * Gap && &s != &Steps[std::size(Steps) - 1])
            continue;
        for (qint64 t = firstTick(s, timeline_.start); t < timeline_.end(); t = nextTick(s, t)) {
            const QString text = timeText(t, s.format);
            const int tw = fm.horizontalAdvance(text);
            const int x = int(std::lround(xOfTime(t)));
            // Kept whole inside the widget, and still touching its tick.
            const int left = qBound(qMax(0, x - tw), x - tw / 2, qMin(width() - tw, x));
            const QRect r(left, top, tw, h);
            if (left >= 0 && r.right() < width() && fits(r))
                out.push_back({r, text, x});
        }
        break;
    }
    return out;
}

void TimelineWidget::drawAxis(QPainter& p)
{
    const QRect a = plotArea();
    const int h = fontMetrics().height();
    p.setPen(palette().color(QPalette::Text));
    p.drawText(QRect(0, a.top() - 2, axisWidth_ - 6, h), Qt::AlignRight | Qt::AlignTop,
               axisMaximum());
    p.drawText(QRect(0, a.bottom() - h + 1, axisWidth_ - 6, h), Qt::AlignRight | Qt::AlignBottom,
               QStringLiteral("0"));
    const QColor text = palette().color(QPalette::Text);
    for (const AxisLabel& l : axisLabels()) {
        p.setPen(l.tickX >= 0 ? text : EdgeColour); // the count of a marker in the marker's colour
        p.drawText(l.rect, Qt::AlignCenter, l.text);
        if (l.tickX >= 0)
            p.drawLine(l.tickX, a.bottom(), l.tickX, a.bottom() + 3);
    }
}

void TimelineWidget::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || timeline_.bins == 0)
        return;
    pressX_ = dragX_ = int(e->position().x());
}

void TimelineWidget::mouseMoveEvent(QMouseEvent* e)
{
    if (pressX_ < 0)
        return;
    dragX_ = int(e->position().x());
    update();
}

void TimelineWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (pressX_ < 0)
        return;
    const int from = pressX_, to = int(e->position().x());
    pressX_ = dragX_ = -1;
    update();
    if (qAbs(to - from) <= DragSlack) {
        clicked(from);
        return;
    }
    const QRect bars = barsArea();
    const int x0 = qMax(bars.left(), qMin(from, to)), x1 = qMin(bars.right(), qMax(from, to));
    if (x0 < x1)
        chooseSpan({timeAtX(x0), timeAtX(x1 + 1)});
}

void TimelineWidget::clicked(int x)
{
    switch (partAt(x)) {
    case Before:
        if (timeline_.before.firstLine >= 0)
            emit lineClicked(timeline_.before.firstLine);
        return;
    case After:
        if (timeline_.after.firstLine >= 0)
            emit lineClicked(timeline_.after.firstLine);
        return;
    case Bars:
        // An empty bin goes to the next one that has lines.
        for (int b = binAtX(x); b < timeline_.bins; ++b) {
            if (timeline_.firstLine[std::size_t(b)] >= 0) {
                emit lineClicked(timeline_.firstLine[std::size_t(b)]);
                return;
            }
        }
        return;
    case Nowhere:
        return;
    }
}

void TimelineWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!chosen_.isEmpty())
        showWholeSpan();
    else
        QWidget::mouseDoubleClickEvent(e);
}

void TimelineWidget::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && !chosen_.isEmpty())
        showWholeSpan();
    else
        QWidget::keyPressEvent(e);
}

QString TimelineWidget::toolTipAt(int x) const
{
    switch (partAt(x)) {
    case Before:
        return tr("%L1 lines dated before the span shown (%2); a click goes to the first")
            .arg(timeline_.before.lines)
            .arg(spanText(timeline_.before.earliest, timeline_.before.latest));
    case After:
        return tr("%L1 lines dated after the span shown (%2); a click goes to the first")
            .arg(timeline_.after.lines)
            .arg(spanText(timeline_.after.earliest, timeline_.after.latest));
    case Bars: {
        const int bin = binAtX(x);
        const qint64 from = timeline_.binStart(bin);
        return tr("%1: %L2 lines")
            .arg(spanText(from, from + timeline_.binSeconds - 1))
            .arg(timeline_.total(bin));
    }
    case Nowhere:
        break;
    }
    if (x >= plotArea().left() || timeline_.bins == 0)
        return {};
    const int days = int(timeline_.binSeconds / 86400);
    QString length =
        QTime(0, 0).addSecs(int(timeline_.binSeconds % 86400)).toString(QStringLiteral("H:mm:ss"));
    if (days > 0)
        length = tr("%n days %1", nullptr, days).arg(length);
    return tr("The most lines in one column; each column is %1 (h:mm:ss) of time").arg(length);
}

bool TimelineWidget::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = toolTipAt(help->pos().x());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

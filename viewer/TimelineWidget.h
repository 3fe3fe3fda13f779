// The timeline above the list: lines per pixel column as bars stacked by kind, the part of the
// log the list shows marked across it, and markers at the edges for lines dated far outside the
// bulk of the file. A click on a bar goes to its first line; a drag shows only that span of time,
// and a double click, Escape or "Whole span" shows everything again.
//
// Drawn with QPainter rather than Qt Charts: the bars are one simple picture, and Qt Charts would
// add a module (and its Windows build, in every CI run) for it.
#pragma once

#include "viewer/KindColours.h"
#include "viewer/KindTable.h"
#include "viewer/Timeline.h"

#include <QTimer>
#include <QWidget>

class QToolButton;

class TimelineWidget : public QWidget {
    Q_OBJECT
public:
    // A time under the axis, where it is drawn.
    struct AxisLabel {
        QRect rect;
        QString text;
        int tickX; // -1 for the counts under the edge markers
    };

    explicit TimelineWidget(QWidget* parent = nullptr);
    // The timeline built for request(), in the colours of the kinds panel.
    void setTimeline(Timeline timeline, const KindColours& colours);
    void setTimeline(Timeline timeline, const KindTable& kinds);
    // In colours of the caller's own, one per stacked column (routers, for many logs).
    void setTimeline(Timeline timeline, std::vector<QColor> colours);
    // The times of the first and last line the list shows (0 when unknown).
    void setShownSpan(quint32 first, quint32 last);
    const Timeline& timeline() const { return timeline_; }
    // What to build for the widget's width now.
    TimelineRequest request() const;
    // The span the user chose (empty: the whole span), for the rows to follow.
    TimeSpan chosenSpan() const { return chosen_; }
    void chooseSpan(TimeSpan span);
    void showWholeSpan() { chooseSpan({}); }

    // As drawn, for tests: the number at the top of the axis and the times under it.
    QString axisMaximum() const;
    std::vector<AxisLabel> axisLabels() const;
    // The frame of the plot, and the part of it with the bars (without the edge markers).
    QRect plotArea() const;
    QRect barsArea() const;

    QSize sizeHint() const override { return {800, 130}; }

signals:
    void lineClicked(qint64 line);
    // The user chose a span of time to show alone, or (0, 0) for the whole span again.
    void spanChosen(quint32 from, quint32 to);
    // The timeline should be built again (for a new width); the window calls setTimeline.
    void rebuildWanted();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    enum Part { Nowhere, Before, Bars, After };
    int edgeWidth() const;
    Part partAt(int x) const;
    int binAtX(int x) const;
    double xOfTime(qint64 t) const;
    quint32 timeAtX(int x) const;
    void clicked(int x);
    QString toolTipAt(int x) const;
    void drawBars(QPainter& p, const QRect& bars) const;
    void drawEdges(QPainter& p) const;
    void drawAxis(QPainter& p);

    Timeline timeline_;
    std::vector<QColor> colours_; // per column of the timeline
    quint32 shownFirst_ = 0, shownLast_ = 0;
    TimeSpan chosen_;
    int builtFor_ = -1; // the columns the timeline was built for
    int axisWidth_ = 0; // grows to hold the number at the top of the axis
    int pressX_ = -1, dragX_ = -1;
    QTimer rebuildTimer_;
    QToolButton* whole_ = nullptr;
};

// The timeline above the list: lines per hour (or per day) as bars stacked by kind, the part of
// the log the list shows marked across it. A click on a bar goes to its first line.
//
// Drawn with QPainter rather than Qt Charts: the bars are one simple picture, and Qt Charts would
// add a module (and its Windows build, in every CI run) for it.
#pragma once

#include "viewer/KindTable.h"
#include "viewer/Timeline.h"

#include <QWidget>

class TimelineWidget : public QWidget {
    Q_OBJECT
public:
    explicit TimelineWidget(QWidget* parent = nullptr);
    void setTimeline(Timeline timeline, const KindTable& kinds);
    // The times of the first and last line the list shows (0 when unknown).
    void setShownSpan(quint32 first, quint32 last);
    const Timeline& timeline() const { return timeline_; }
    QSize sizeHint() const override { return {800, 130}; }

signals:
    void lineClicked(qint64 line);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool event(QEvent* e) override;

private:
    QRect plotArea() const;
    int binAtX(int x) const;
    double xOfTime(quint32 t) const;
    QString binLabel(int bin) const;

    Timeline timeline_;
    std::vector<QColor> colours_; // per column of the timeline
    quint32 shownFirst_ = 0, shownLast_ = 0;
};

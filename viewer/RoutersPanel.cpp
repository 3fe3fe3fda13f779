// A plain tree of one level: fifty routers at most are rebuilt at every update without cost.
#include "viewer/RoutersPanel.h"

#include "viewer/KindColours.h"

#include <QHeaderView>
#include <QTimeZone>

#include <algorithm>

// Shows one row for each router under a fixed first row that stands for all of them, and reports
// which routers are selected. update() throws away the rows below the first, has fill() write new
// ones, and puts the selection back by the router numbers kept in the rows' item data. chosen()
// reads those numbers back, in sorted order. While updating_ is set the selection handler stays
// silent, so a rebuild gives one chosenChanged at most, not one for each row touched.
QColor routerColour(int router)
{
    return router >= 0 && router < KindColours::Distinct ? KindColours::distinct(router)
                                                         : KindColours::shared();
}

namespace {

const QColor FailedColour(190, 0, 30);

// An invalid time gives an empty string, which fill() counts on for a run without an end time.
QString shortTime(const QDateTime& t)
{
    return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy/MM/dd hh:mm")) : QString();
}

// Hours and minutes, as a threshold reads best.
QString duration(qint64 seconds)
{
    const qint64 h = seconds / 3600, m = seconds % 3600 / 60;
    // Left-over seconds are dropped: 5400 gives "1 h 30 min", 7200 gives "2 h" and 59 gives "0
    // min".
    if (h == 0)
        return RoutersPanel::tr("%1 min").arg(m);
    return m == 0 ? RoutersPanel::tr("%1 h").arg(h) : RoutersPanel::tr("%1 h %2 min").arg(h).arg(m);
}

} // namespace

RoutersPanel::RoutersPanel(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("routersPanel"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The labels stand in the order of the Column enum, and their number sets the columnCount()
    // that fill() loops over.
    setHeaderLabels(
        {tr("Router"), tr("Last run"), tr("Newest line"), tr("Last 24 h"), tr("Stale")});
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Created first, so it is top-level item 0; the loops over routers start at 1 for that reason.
    all_ = new QTreeWidgetItem(this, {tr("All routers")});
    all_->setData(NameColumn, RouterRole, -1);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &RoutersPanel::selectionChanged);
}

void RoutersPanel::fill(QTreeWidgetItem* item, const RouterStatus& s)
{
    item->setText(NameColumn, s.name);
    item->setIcon(NameColumn, kindSwatch(routerColour(s.router)));
    item->setData(NameColumn, RouterRole, s.router);
    item->setData(NameColumn, TroubleRole, int(s.trouble));
    QString run;
    const QString ended = shortTime(s.run.ended);
    switch (s.run.state) {
    case RunRecord::State::NoRun:
        run = tr("no run yet");
        break;
    case RunRecord::State::Unreadable:
        run = tr("run file unreadable: %1").arg(s.run.problem);
        break;
    case RunRecord::State::Read:
        run =
            s.run.failed() ? tr("%1 failed: %2").arg(ended, s.run.status) : tr("%1 ok").arg(ended);
        break;
    }
    // Without an end time the text would begin with a blank (" ok"), so it is trimmed.
    item->setText(RunColumn, run.trimmed());
    item->setToolTip(RunColumn, s.run.status);
    const bool red = s.trouble == Trouble::Failed;
    for (int c = 0; c < columnCount(); ++c)
        item->setForeground(c, red ? QBrush(FailedColour) : QBrush());
    // The log's stamps carry no zone: shown as written.
    const QDateTime newest = QDateTime::fromSecsSinceEpoch(s.figures.newest, QTimeZone::utc());
    // A newest of 0 means that no line had a date. Formatting in UTC adds no offset to the stamp.
    item->setText(NewestColumn, s.figures.newest
                                    ? newest.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"))
                                    : tr("no dated line"));
    // Must come after the newest time is set, as it replaces that text in the same column.
    if (!s.problem.isEmpty())
        item->setText(NewestColumn, s.problem);
    item->setText(DayColumn, QString::number(s.figures.lastDay));
    item->setTextAlignment(DayColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(StaleColumn,
                  s.stale ? tr("not grown for over %1").arg(duration(s.staleAfter)) : QString());
    item->setToolTip(StaleColumn, s.grown.isValid()
                                      ? tr("The log last grew at %1").arg(shortTime(s.grown))
                                      : QString());
}

void RoutersPanel::update(const std::vector<RouterStatus>& statuses)
{
    // Read before routers_ is cleared: with the "all" row selected, chosen() returns routers_
    // itself.
    const std::vector<int> before = chosen();
    const bool allChosen = all_->isSelected();
    updating_ = true;
    // Each removal moves the next row up to index 1. takeTopLevelItem() hands the item over to the
    // caller, hence the delete.
    while (topLevelItemCount() > 1)
        delete takeTopLevelItem(1);
    routers_.clear();
    for (const RouterStatus& s : statuses) {
        fill(new QTreeWidgetItem(this), s);
        routers_.push_back(s.router);
    }
    // The rows keep the order of statuses, while routers_ is sorted like the other result of
    // chosen(), so that a mere change of row order does not look like a new choice below.
    std::sort(routers_.begin(), routers_.end());
    all_->setText(NameColumn, tr("All routers (%1)").arg(routers_.size()));
    if (allChosen)
        all_->setSelected(true);
    else
        choose(before);
    updating_ = false;
    // If 1 and 4 were chosen and 4 is gone, the choice is now 1 alone and is announced. With "all"
    // selected, a router added or removed counts as a change too.
    if (chosen() != before)
        emit chosenChanged(chosen());
}

std::vector<int> RoutersPanel::chosen() const
{
    if (all_->isSelected())
        return routers_;
    std::vector<int> out;
    for (int i = 1; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->isSelected())
            out.push_back(topLevelItem(i)->data(NameColumn, RouterRole).toInt());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void RoutersPanel::choose(const std::vector<int>& routers)
{
    // The old value is put back at the end, not false, because update() calls this with the flag
    // already set and does its own emit.
    const bool wasUpdating = updating_;
    updating_ = true;
    // While the "all" row is selected chosen() ignores the others, so it has to go first for a
    // partial choice to count.
    all_->setSelected(false);
    for (int i = 1; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        const int r = item->data(NameColumn, RouterRole).toInt();
        item->setSelected(std::find(routers.begin(), routers.end(), r) != routers.end());
    }
    updating_ = wasUpdating;
    if (!updating_)
        emit chosenChanged(chosen());
}

void RoutersPanel::selectionChanged()
{
    if (!updating_)
        emit chosenChanged(chosen());
}

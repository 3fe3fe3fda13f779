// The window over many routers: its layout, the merge of the chosen routers' indexes as they
// grow and are replaced, the kinds and the timeline over the merge, and the routers panel.
#include "viewer/FleetWindow.h"

#include "trace/FitToScreen.h"
#include "trace/WindowFont.h"
#include "viewer/KindsPanel.h"
#include "viewer/RoutersPanel.h"
#include "viewer/SearchBar.h"
#include "viewer/SearchThreads.h"
#include "viewer/TimelineWidget.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>

FleetWindow::FleetWindow(std::vector<RouterLog> logs, const QString& title, QWidget* parent)
    : QMainWindow(parent), fleet_(std::make_unique<Fleet>(std::move(logs))),
      clock_([] { return QDateTime::currentDateTime(); }), mailbox_(Mailbox::create())
{
    setObjectName(QStringLiteral("fleetWindow"));
    setWindowTitle(title.isEmpty() ? tr("%n routers — varnok-view", nullptr, fleet_->size())
                                   : tr("%1 — varnok-view").arg(title));
    searches_.resize(std::size_t(fleet_->size()));
    mergeKeys_.resize(std::size_t(fleet_->size()));
    // The logs are indexed while the window is made: what they find comes in through the event
    // loop, after every part below is connected.
    indexClock_.start();
    fleet_->open();
    buildLayout();
    buildActions();
    connectSessions();
    connect(fleet_.get(), &Fleet::runChanged, this, &FleetWindow::refreshPanel);
    // Lines arrive from fifty logs by the dozen a second: the merge follows a few times a second.
    mergeTimer_.setSingleShot(true);
    mergeTimer_.setInterval(250);
    connect(&mergeTimer_, &QTimer::timeout, this, [this] {
        if (mergePending_)
            merge();
    });
    searchRefresh_.setSingleShot(true);
    searchRefresh_.setInterval(150);
    connect(&searchRefresh_, &QTimer::timeout, this, &FleetWindow::showSearchResults);
    // A log that stops growing becomes stale with time alone.
    panelTimer_.setInterval(30000);
    connect(&panelTimer_, &QTimer::timeout, this, &FleetWindow::refreshPanel);
    panelTimer_.start();
    progressTimer_.setInterval(100);
    connect(&progressTimer_, &QTimer::timeout, this, &FleetWindow::updateProgress);
    progressTimer_.start();
    refreshPanel();
    routers_->choose({}); // nothing chosen: every router, merged at once
    resize(1280, 800);
}

// No larger than the free part of the screen it opens on, at any scale.
void FleetWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    fitToScreen(this);
}

FleetWindow::~FleetWindow()
{
    mailbox_->close();
    stopSearch();
}

void FleetWindow::buildLayout()
{
    setFont(windowFont());
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QHBoxLayout;
    bar_ = new SearchBar(central);
    top->addWidget(bar_, 1);
    stack_ = new QComboBox(central);
    stack_->setObjectName(QStringLiteral("stackBy"));
    stack_->addItem(tr("Timeline by router"), int(StackBy::Router));
    stack_->addItem(tr("Timeline by kind"), int(StackBy::Kind));
    top->addWidget(stack_);
    top->addSpacing(6);
    column->addLayout(top);

    // The routers across the top, where every column of theirs has room; below them the kinds
    // beside the timeline and the lines, as for one log.
    auto* outer = new QSplitter(Qt::Vertical, central);
    outer->addWidget(buildRouters(outer));
    auto* horizontal = new QSplitter(Qt::Horizontal, outer);
    kinds_ = new KindsPanel(horizontal);
    auto* vertical = new QSplitter(Qt::Vertical, horizontal);
    timeline_ = new TimelineWidget(vertical);
    view_ = new LogView(vertical);
    vertical->addWidget(timeline_);
    vertical->addWidget(view_);
    vertical->setStretchFactor(1, 1);
    vertical->setSizes({130, 500});
    horizontal->addWidget(kinds_);
    horizontal->addWidget(vertical);
    horizontal->setStretchFactor(1, 1);
    horizontal->setSizes({300, 940});
    outer->addWidget(horizontal);
    outer->setStretchFactor(1, 1);
    outer->setSizes({170, 600});
    column->addWidget(outer, 1);
    setCentralWidget(central);
    buildStatusLine();

    connect(routers_, &RoutersPanel::chosenChanged, this, &FleetWindow::onChosen);
    connect(kinds_, &KindsPanel::shownChanged, this, &FleetWindow::merge);
    connect(stack_, &QComboBox::currentIndexChanged, this, &FleetWindow::rebuildTimeline);
    connect(stale_, &QSpinBox::valueChanged, this,
            [this](int minutes) { setStaleThreshold(qint64(minutes) * 60); });
    connect(view_, &LogView::viewChanged, this, &FleetWindow::updateShownSpan);
    connect(view_, &LogView::currentChanged, this, &FleetWindow::updateShownSpan);
    connect(view_, &LogView::copyRequested, this, &FleetWindow::copySelection);
    // The fleet's timeline keeps the merged row of each bin, not a line.
    connect(timeline_, &TimelineWidget::lineClicked, this, &FleetWindow::goToRow);
    connect(timeline_, &TimelineWidget::rebuildWanted, this, &FleetWindow::rebuildTimeline);
    connect(timeline_, &TimelineWidget::spanChosen, this, &FleetWindow::merge);
    connect(bar_, &SearchBar::queryChanged, this, &FleetWindow::startSearch);
    connect(bar_, &SearchBar::next, this, [this] { findNext(false); });
    connect(bar_, &SearchBar::previous, this, [this] { findNext(true); });
    connect(bar_, &SearchBar::matchingOnlyChanged, this, &FleetWindow::merge);
}

// The routers, and under them the threshold for a stale log.
QWidget* FleetWindow::buildRouters(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    routers_ = new RoutersPanel(box);
    column->addWidget(routers_, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(6, 2, 6, 2);
    auto* label = new QLabel(tr("Stale when not grown for"), box);
    stale_ = new QSpinBox(box);
    stale_->setObjectName(QStringLiteral("staleAfter"));
    stale_->setRange(0, 7 * 24 * 60);
    stale_->setSingleStep(30);
    stale_->setSuffix(tr(" min"));
    stale_->setSpecialValueText(tr("twice the timer, else 2 h"));
    stale_->setToolTip(tr("A log that has not grown for longer than this is marked stale"));
    stale_->setMinimumWidth(stale_->fontMetrics().horizontalAdvance(stale_->specialValueText()) +
                            48);
    label->setBuddy(stale_);
    row->addWidget(label);
    row->addWidget(stale_);
    row->addStretch(1);
    column->addLayout(row);
    return box;
}

void FleetWindow::buildStatusLine()
{
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusText"));
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(status_, 1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setMaximumWidth(260);
    progress_->setRange(0, 1000);
    progress_->hide();
    statusBar()->addPermanentWidget(progress_);
}

void FleetWindow::connectSessions()
{
    for (int r = 0; r < fleet_->size(); ++r) {
        LogSession& s = fleet_->session(r);
        s.setPollInterval(1000);
        connect(&s, &LogSession::linesAdded, this, &FleetWindow::scheduleMerge);
        connect(&s, &LogSession::problemChanged, this, &FleetWindow::scheduleMerge);
        connect(&s, &LogSession::indexReplaced, this, [this, r] {
            // The lines of the search were of the file before.
            RouterSearch& search = searches_[std::size_t(r)];
            if (search.runner)
                search.runner->cancel();
            search = {};
            scheduleMerge();
        });
        connect(&s, &LogSession::indexReady, this,
                [this, r](bool reload, qint64) { onIndexReady(r, reload); });
    }
}

void FleetWindow::onIndexReady(int router, bool reload)
{
    // The merge's pass over this index, made now on a search thread while the other logs are
    // still being indexed.
    std::shared_ptr<const LineIndex> index = fleet_->session(router).indexPtr();
    mergeKeys_[std::size_t(router)].reset();
    std::shared_ptr<Mailbox> box = mailbox_;
    SearchThreads::run([this, box, router, index] {
        std::shared_ptr<const MergeKeys> keys = mergeKeysOf(index);
        box->post([this, router, index, keys] {
            if (fleet_->session(router).indexPtr() == index) // not replaced meanwhile
                mergeKeys_[std::size_t(router)] = keys;
        });
    });
    const bool hasQuery = !bar_->query().text.isEmpty();
    if (hasQuery && matcher_ && !searchAfterIndex_ && logOf(router) >= 0) {
        // Only the router whose file was replaced (or opened anew) is searched again.
        searches_[std::size_t(router)].result = {};
        runSearchOf(router);
    }
    if (!reload && searchWhole()) {
        mergeTimer_.stop();
        merge();
    } else {
        scheduleMerge();
    }
    if (hasQuery && searchAfterIndex_ && searchWhole())
        startSearch();
}

void FleetWindow::onChosen(const std::vector<int>& routers)
{
    std::vector<int> chosen = routers;
    if (chosen.empty()) // nothing chosen shows every router, as "all" does
        for (int r = 0; r < fleet_->size(); ++r)
            chosen.push_back(r);
    if (chosen == chosen_)
        return;
    chosen_ = chosen;
    view_->setCurrentRow(0);
    merge();
    view_->setTopRow(0);
    view_->setCurrentRow(0);
    if (!bar_->query().text.isEmpty())
        startSearch();
}

int FleetWindow::logOf(int router) const
{
    const auto at = std::lower_bound(chosen_.begin(), chosen_.end(), router);
    return at != chosen_.end() && *at == router ? int(at - chosen_.begin()) : -1;
}

std::pair<int, qint64> FleetWindow::lineAt(qint64 row) const
{
    if (row < 0 || row >= merged_->rowCount())
        return {-1, -1};
    const MergedRows::Row r = merged_->at(row);
    return {chosen_[std::size_t(r.log)], r.line};
}

void FleetWindow::scheduleMerge()
{
    mergePending_ = true;
    // While the logs are first indexed, each merge is of more lines than the one before: the
    // rows shown follow once a second, and the merge of the whole logs comes at once.
    const bool building = !searchWhole();
    mergeTimer_.setInterval(building ? 1000 : 250);
    if (!mergeTimer_.isActive()) {
        merge();
        mergeTimer_.start();
    }
}

void FleetWindow::refreshNow()
{
    merge();
    refreshPanel();
}

// A kind keeps the id it was first given, whichever routers are chosen and whatever they add.
FleetKinds FleetWindow::stableKinds(const LogIndexes& logs)
{
    for (const auto& index : logs)
        for (int id = 0; id < index->kinds().size(); ++id)
            kindOrder_.idOf(index->kinds().key(quint16(id)));
    return fleetKinds(logs, &kindOrder_);
}

void FleetWindow::merge()
{
    mergePending_ = false;
    // Where the list was, as routers' lines: the same lines keep their place.
    const auto [currentRouter, currentLine] = lineAt(view_->currentRow());
    const auto [topRouter, topLine] = lineAt(view_->topRow());
    const bool atEnd = merged_->rowCount() > 0 && view_->atEnd();
    LogIndexes logs;
    content_ = {};
    for (int r : chosen_) {
        const LogSession& s = fleet_->session(r);
        // While it grows, a copy that shares its pieces, so that the merge stays whole; once whole
        // an index never changes.
        logs.push_back(s.building() ? std::make_shared<const LineIndex>(s.index()) : s.indexPtr());
        content_.readers.push_back(s.reader());
        content_.names << fleet_->log(r).name;
        content_.colours.push_back(routerColour(r));
        content_.newFrom.push_back(s.newLinesFrom());
    }
    kindsNow_ = stableKinds(logs);
    kinds_->update(kindsNow_.table);
    MergeFilter filter;
    filter.shown = shownPerLog(kindsNow_, kinds_->shown());
    filter.span = timeline_->chosenSpan();
    const bool matching = bar_->matchingOnly() && haveResult_ && matcher_;
    for (int r : chosen_)
        filter.matching.push_back(matching ? &searches_[std::size_t(r)].result.lines : nullptr);
    // The rows before go first: two merges of fifty logs would double the peak.
    content_.rows = nullptr;
    merged_.reset();
    std::vector<std::shared_ptr<const MergeKeys>> ready;
    for (int r : chosen_)
        ready.push_back(mergeKeys_[std::size_t(r)]);
    merged_ = std::make_shared<const MergedRows>(MergedRows::merge(std::move(logs), filter, ready));
    content_.rows = merged_.get();
    content_.routerColumn = chosen_.size() > 1;
    fillMatches();
    view_->setMergedContent(&content_, matcher_);
    if (atEnd) {
        view_->scrollToEnd();
        view_->setCurrentRow(merged_->rowCount() - 1);
    } else if (topRouter >= 0 && logOf(topRouter) >= 0) {
        view_->setTopRow(merged_->rowAtOrAfter(logOf(topRouter), topLine));
        if (currentRouter >= 0 && logOf(currentRouter) >= 0)
            view_->setCurrentRow(qMin(merged_->rowAtOrAfter(logOf(currentRouter), currentLine),
                                      merged_->rowCount() - 1));
    } else if (view_->currentRow() < 0 && merged_->rowCount() > 0) {
        view_->setCurrentRow(0);
    }
    rebuildTimeline();
    updateShownSpan();
    updateStatus();
    refreshPanel();
    emit rowsMerged();
}

void FleetWindow::fillMatches()
{
    content_.matches.clear();
    for (int r : chosen_)
        content_.matches.push_back(matcher_ ? &searches_[std::size_t(r)].result.lines : nullptr);
}

void FleetWindow::rebuildTimeline()
{
    FleetTimelineRequest request;
    request.timeline = timeline_->request();
    request.by = StackBy(stack_->currentData().toInt());
    request.shown = shownPerLog(kindsNow_, kinds_->shown());
    const quint64 generation = ++timelineGeneration_;
    auto show = [this, by = request.by, chosen = chosen_](Timeline t) {
        std::vector<QColor> colours;
        for (quint16 id : t.stacked)
            colours.push_back(by == StackBy::Router ? routerColour(chosen[id])
                                                    : kinds_->colours().colour(id));
        timeline_->setTimeline(std::move(t), colours);
        updateShownSpan();
    };
    if (merged_->rowCount() < backgroundTimelineRows_) {
        show(buildFleetTimeline(merged_->logs(), kindsNow_, request, merged_.get()));
        return;
    }
    // Millions of rows: on a search thread, over the merge as it is now, while the window stays
    // free; a newer merge's timeline takes the place of this one.
    std::shared_ptr<Mailbox> box = mailbox_;
    SearchThreads::run([box, generation, show, merged = merged_, kinds = kindsNow_, request, this] {
        auto built = std::make_shared<Timeline>(
            buildFleetTimeline(merged->logs(), kinds, request, merged.get()));
        box->post([this, generation, show, built] {
            if (generation == timelineGeneration_)
                show(std::move(*built));
        });
    });
}

void FleetWindow::refreshPanel()
{
    routers_->update(fleet_->statuses(clock_()));
}

void FleetWindow::setClock(std::function<QDateTime()> clock)
{
    clock_ = std::move(clock);
    refreshPanel();
}

void FleetWindow::setStaleThreshold(qint64 seconds)
{
    fleet_->setStaleThreshold(seconds);
    if (stale_->value() != int(seconds / 60)) {
        const QSignalBlocker quiet(stale_);
        stale_->setValue(int(seconds / 60));
    }
    refreshPanel();
}

// The time of the row, or of the nearest dated row in the direction of step.
quint32 FleetWindow::timeNearRow(qint64 row, int step) const
{
    for (int i = 0; i < 200 && row >= 0 && row < merged_->rowCount(); ++i, row += step) {
        const MergedRows::Row r = merged_->at(row);
        if (const quint32 t = merged_->logs()[std::size_t(r.log)]->time(r.line))
            return t;
    }
    return 0;
}

void FleetWindow::updateShownSpan()
{
    if (merged_->rowCount() == 0) {
        timeline_->setShownSpan(0, 0);
        return;
    }
    const qint64 top = view_->topRow();
    const qint64 bottom = qMin(merged_->rowCount(), top + view_->visibleRows()) - 1;
    quint32 first = timeNearRow(top, 1);
    quint32 last = timeNearRow(bottom, -1);
    if (!first || !last)
        first = last = qMax(first, last);
    timeline_->setShownSpan(first, last);
}

void FleetWindow::updateStatus()
{
    qint64 lines = 0;
    for (const auto& index : merged_->logs())
        lines += index->lineCount();
    int kinds = 0;
    for (int id = 0; id < kindsNow_.table.size(); ++id)
        kinds += kindsNow_.table.count(quint16(id)) > 0;
    QString text = tr("%1 of %2 routers — %L3 lines, %L4 kinds")
                       .arg(chosen_.size())
                       .arg(fleet_->size())
                       .arg(lines)
                       .arg(kinds);
    if (merged_->rowCount() != lines)
        text += tr("; %L1 shown").arg(merged_->rowCount());
    status_->setText(text);
}

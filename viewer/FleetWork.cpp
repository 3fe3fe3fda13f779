// The fleet window's actions: one search per router shown, counted and stepped through in the
// merged order, go to a date across all of them, copy, and the progress of the indexing.
#include "viewer/FleetWindow.h"

#include "viewer/Cp932Table.h"
#include "viewer/GoToTime.h"
#include "viewer/SearchBar.h"
#include "viewer/ViewerWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QProgressBar>
#include <QTimeZone>

#include <algorithm>

void FleetWindow::buildActions()
{
    auto add = [this](const QString& name, const QKeySequence& key, auto&& slot) {
        auto* action = new QAction(name, this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    add(tr("Search"), QKeySequence::Find, [this] { bar_->focusText(); });
    add(tr("Next match"), QKeySequence(Qt::Key_F3), [this] { findNext(false); });
    add(tr("Previous match"), QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findNext(true); });
    add(tr("Go to date and time"), QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        const qint64 row = view_->currentRow();
        QString typed;
        const quint32 t = askGoToTime(this, row >= 0 ? timeNearRow(row, 1) : 0, &typed);
        if (t) {
            bar_->setStatus({});
            goToTime(t);
        } else if (!typed.isEmpty()) {
            bar_->setStatus(tr("Not a date and time: %1").arg(typed), true);
        }
    });
    add(tr("Quit"), QKeySequence::Quit, [this] { close(); });
}

bool FleetWindow::searching() const
{
    if (searchAfterIndex_)
        return true;
    for (int r : chosen_)
        if (searches_[std::size_t(r)].runner)
            return true;
    return false;
}

qint64 FleetWindow::matchCount() const
{
    qint64 n = 0;
    for (int r : chosen_)
        n += searches_[std::size_t(r)].result.matches;
    return n;
}

qint64 FleetWindow::matchLineCount() const
{
    qint64 n = 0;
    for (int r : chosen_)
        n += qint64(searches_[std::size_t(r)].result.lines.size());
    return n;
}

bool FleetWindow::searchWhole() const
{
    return std::none_of(chosen_.begin(), chosen_.end(),
                        [this](int r) { return fleet_->indexing(r); });
}

void FleetWindow::stopSearch()
{
    // Never waits: a search given up runs out its stretch on its own, and its results find a
    // generation that is no longer asked for.
    for (RouterSearch& s : searches_) {
        if (s.runner)
            s.runner->cancel();
        s = {};
    }
    ++searchGeneration_;
    searchRefresh_.stop();
}

void FleetWindow::startSearch()
{
    stopSearch();
    haveResult_ = false;
    jumped_ = false;
    jumpFrom_ = qMax<qint64>(0, view_->currentRow());
    const SearchQuery query = bar_->query();
    auto refuse = [this](const QString& text, bool problem) {
        searchAfterIndex_ = false;
        matcher_.reset();
        bar_->setStatus(text, problem);
        merge();
        emit searchFinished();
    };
    if (query.text.isEmpty())
        return refuse({}, false);
    QString error;
    std::shared_ptr<const LineMatcher> matcher = LineMatcher::make(query, &error);
    if (!matcher)
        return refuse(error, true);
    matcher_ = matcher;
    if (!searchWhole()) {
        searchAfterIndex_ = true;
        bar_->setStatus(tr("Searching once the indexes are whole…"));
        return;
    }
    searchAfterIndex_ = false;
    bar_->setStatus(tr("Searching…"));
    for (int r : chosen_)
        runSearchOf(r);
    fillMatches();
    view_->setMergedContent(&content_, matcher_);
    if (chosen_.empty())
        onSearchDone(-1, 0, true);
}

void FleetWindow::runSearchOf(int router)
{
    RouterSearch& s = searches_[std::size_t(router)];
    if (s.runner)
        s.runner->cancel();
    s = {};
    s.generation = ++searchGeneration_;
    const quint64 generation = s.generation;
    const LogSession& session = fleet_->session(router);
    std::shared_ptr<Mailbox> box = mailbox_;
    s.runner = SearchRunner::create(
        session.reader(), session.indexPtr(), matcher_, 0,
        [this, box, router, generation](SearchChunk&& chunk) {
            if (chunk.lines.empty() && chunk.ok && !chunk.limited)
                return;
            auto c = std::make_shared<SearchChunk>(std::move(chunk));
            box->post([this, router, generation, c] { onSearchChunk(router, generation, *c); });
        },
        [this, box, router, generation](bool complete) {
            box->post([this, router, generation, complete] {
                onSearchDone(router, generation, complete);
            });
        });
    s.runner->start(0);
}

void FleetWindow::onSearchChunk(int router, quint64 generation, const SearchChunk& chunk)
{
    RouterSearch& s = searches_[std::size_t(router)];
    if (generation != s.generation)
        return;
    s.result.lines.insert(s.result.lines.end(), chunk.lines.begin(), chunk.lines.end());
    s.result.matches += chunk.matches;
    s.result.complete = s.result.complete && chunk.ok;
    s.result.limited = s.result.limited || chunk.limited;
    if (!searchRefresh_.isActive())
        searchRefresh_.start();
}

void FleetWindow::onSearchDone(int router, quint64 generation, bool complete)
{
    if (router >= 0) {
        RouterSearch& s = searches_[std::size_t(router)];
        if (generation != s.generation)
            return;
        s.runner.reset();
        s.done = true;
        s.result.complete = s.result.complete && complete;
    }
    if (searching()) {
        if (!searchRefresh_.isActive())
            searchRefresh_.start();
        return;
    }
    haveResult_ = true;
    bool limited = false, whole = true;
    for (int r : chosen_) {
        limited = limited || searches_[std::size_t(r)].result.limited;
        whole = whole && searches_[std::size_t(r)].result.complete;
    }
    const QString found = matchCount() == 0
                              ? tr("No match")
                              : ViewerWindow::countText(matchCount(), matchLineCount());
    bar_->setStatus(
        limited ? tr("%1, but the expression gave up on some lines (too long or too complex)")
                      .arg(found)
                : found);
    if (!whole)
        bar_->setStatus(tr("Reading a file failed; the counts are of the part read"), true);
    merge();
    showSearchResults();
    emit searchFinished();
}

// The counts so far, the marks in the list, and the first match at or after where the list was.
void FleetWindow::showSearchResults()
{
    searchRefresh_.stop();
    if (searching())
        bar_->setStatus(tr("Searching… %1 so far")
                            .arg(ViewerWindow::countText(matchCount(), matchLineCount())));
    view_->setMergedContent(&content_, matcher_);
    if (jumped_ || merged_->rowCount() == 0)
        return;
    qint64 best = -1;
    for (int log = 0; log < int(chosen_.size()); ++log) {
        const qint64 row = matchRow(log, false, jumpFrom_ - 1);
        if (row >= 0 && (best < 0 || row < best))
            best = row;
    }
    if (best < 0 && !searching()) // none after where the list was: from the top
        for (int log = 0; log < int(chosen_.size()); ++log) {
            const qint64 row = matchRow(log, false, -1);
            if (row >= 0 && (best < 0 || row < best))
                best = row;
        }
    if (best >= 0) {
        jumped_ = true;
        view_->setCurrentRow(best);
    }
}

// The first row after from (before it, backwards) that shows a match of that log, or -1. A
// log's lines keep their order in the merge, so its matches' rows rise with their lines.
qint64 FleetWindow::matchRow(int log, bool backwards, qint64 from) const
{
    const std::vector<quint32>& lines =
        searches_[std::size_t(chosen_[std::size_t(log)])].result.lines;
    auto rowOf = [&](quint32 line) { return merged_->rowAtOrAfter(log, line); };
    if (!backwards) {
        auto it = std::partition_point(lines.begin(), lines.end(),
                                       [&](quint32 l) { return rowOf(l) <= from; });
        for (; it != lines.end(); ++it)
            if (const qint64 row = merged_->rowOf(log, *it); row >= 0)
                return row;
        return -1;
    }
    auto it = std::partition_point(lines.begin(), lines.end(),
                                   [&](quint32 l) { return rowOf(l) < from; });
    while (it != lines.begin())
        if (const qint64 row = merged_->rowOf(log, *--it); row >= 0)
            return row;
    return -1;
}

void FleetWindow::findNext(bool backwards)
{
    if (!matcher_ || matchLineCount() == 0 || merged_->rowCount() == 0) {
        if (bar_->query().text.isEmpty())
            bar_->focusText();
        return;
    }
    const qint64 here = view_->currentRow();
    auto nearest = [&](qint64 from) {
        qint64 best = -1;
        for (int log = 0; log < int(chosen_.size()); ++log) {
            const qint64 row = matchRow(log, backwards, from);
            if (row >= 0 && (best < 0 || (backwards ? row > best : row < best)))
                best = row;
        }
        return best;
    };
    qint64 row = nearest(backwards ? qMax<qint64>(0, here) : here);
    const bool wrapped = row < 0;
    if (wrapped)
        row = nearest(backwards ? merged_->rowCount() : -1);
    if (row < 0)
        return;
    goToRow(row);
    // Its number among the matches in the merged order.
    qint64 number = 1;
    for (int log = 0; log < int(chosen_.size()); ++log) {
        const auto& lines = searches_[std::size_t(chosen_[std::size_t(log)])].result.lines;
        number +=
            std::partition_point(lines.begin(), lines.end(),
                                 [&](quint32 l) { return merged_->rowAtOrAfter(log, l) < row; }) -
            lines.begin();
    }
    const QString place = !wrapped    ? tr("%1 — number %L2 of them")
                          : backwards ? tr("%1 — number %L2 of them, from the end")
                                      : tr("%1 — number %L2 of them, from the top");
    bar_->setStatus(place.arg(ViewerWindow::countText(matchCount(), matchLineCount())).arg(number));
}

void FleetWindow::goToRow(qint64 row)
{
    if (merged_->rowCount() == 0 || row < 0)
        return;
    view_->setCurrentRow(qMin(row, merged_->rowCount() - 1));
    view_->setFocus();
}

void FleetWindow::goToTime(quint32 time)
{
    const qint64 row = merged_->rowAtTime(time);
    if (row < 0) {
        bar_->setStatus(tr("No line at or after that time"), true);
        return;
    }
    goToRow(row);
    view_->setTopRow(view_->currentRow());
    const auto [router, line] = lineAt(row);
    bar_->setStatus(tr("%1, line %L2: the earliest at or after %3")
                        .arg(fleet_->log(router).name)
                        .arg(line + 1)
                        .arg(QDateTime::fromSecsSinceEpoch(time, QTimeZone::utc())
                                 .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))));
}

// Each line as the file has it; with several routers shown, after its router's name and a tab.
void FleetWindow::copySelection()
{
    const auto [first, last] = view_->selection();
    if (first < 0)
        return;
    QString text;
    const bool named = chosen_.size() > 1;
    merged_->forEachRow(first, last + 1, [&](qint64, int log, qint64 line) {
        const LineIndex& index = *merged_->logs()[std::size_t(log)];
        const qint64 start = index.lineStart(line);
        const QByteArray bytes =
            content_.readers[std::size_t(log)]->bytes(start, index.lineNext(line) - start);
        if (named)
            text += content_.names[log] + QLatin1Char('\t');
        text += Cp932Table::decodeEscaped(lineContent(bytes)) + QLatin1Char('\n');
    });
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("text/plain;charset=utf-8"), text.toUtf8());
    QApplication::clipboard()->setMimeData(data);
    bar_->setStatus(last == first ? tr("1 line copied")
                                  : tr("%L1 lines copied").arg(last - first + 1));
}

void FleetWindow::updateProgress()
{
    qint64 done = 0, total = 0;
    for (int r = 0; r < fleet_->size(); ++r) {
        const LogSession& s = fleet_->session(r);
        if (s.building()) {
            done += s.bytesDone();
            total += s.bytesTotal();
        }
    }
    if (total == 0 || indexClock_.elapsed() < 250) {
        progress_->hide();
        if (total == 0)
            indexClock_.restart();
        return;
    }
    progress_->setValue(int(done * 1000 / total));
    progress_->setFormat(tr("Indexing") + QStringLiteral(" %p%"));
    progress_->show();
}

// The window's actions: search and its counts, Next and Previous, go to a time, copy, and the
// progress bar for work that takes longer than a quarter of a second.
#include "viewer/ViewerWindow.h"

#include "platform/Memory.h"
#include "viewer/Cp932Table.h"
#include "viewer/GoToTime.h"
#include "viewer/KindsPanel.h"
#include "viewer/LogView.h"
#include "viewer/SearchBar.h"
#include "viewer/Timeline.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QTimeZone>

#include <algorithm>

namespace {

constexpr int ProgressAfterMs = 250;

} // namespace

void ViewerWindow::buildActions()
{
    auto add = [this](const QString& name, const QKeySequence& key, auto&& slot) {
        auto* action = new QAction(name, this);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    add(tr("Search"), QKeySequence::Find, [this] { bar_->focusText(); });
    add(tr("Next match"), QKeySequence(Qt::Key_F3), [this] { findNext(false); });
    add(tr("Previous match"), QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { findNext(true); });
    add(tr("Go to date and time"), QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        const qint64 row = view_->currentRow();
        QString typed;
        const quint32 t = askGoToTime(this, row >= 0 ? timeNearRow(row, 1) : 0, &typed);
        if (t) {
            bar_->setStatus({}); // an error of an earlier try is over
            goToTime(t);
        } else if (!typed.isEmpty())
            bar_->setStatus(tr("Not a date and time: %1").arg(typed), true);
    });
    add(tr("Quit"), QKeySequence::Quit, [this] { close(); });
}

QString ViewerWindow::countText(qint64 matches, qint64 lines)
{
    const QString m = matches == 1 ? tr("1 match") : tr("%L1 matches").arg(matches);
    const QString l = lines == 1 ? tr("in 1 line") : tr("in %L1 lines").arg(lines);
    return tr("%1 %2", "a count of matches, then of lines").arg(m, l);
}

void ViewerWindow::stopSearch()
{
    // Never waits: a search given up runs out its current stretch on its own, and its results
    // find a generation that is no longer asked for.
    if (search_)
        search_->cancel();
    search_.reset();
    ++searchGeneration_;
    searchRefresh_.stop();
}

void ViewerWindow::startSearch()
{
    runSearch(0);
}

void ViewerWindow::runSearch(qint64 fromLine)
{
    stopSearch();
    if (fromLine == 0) {
        result_ = {};
        jumped_ = false;
        pendingJump_ = -1;
        jumpFrom_ = view_->currentRow() >= 0 && view_->currentRow() < rows_.rowCount()
                        ? rows_.lineOf(view_->currentRow())
                        : 0;
    }
    haveResult_ = false;
    const SearchQuery query = bar_->query();
    auto refuse = [this](const QString& text, bool problem) {
        matcher_.reset();
        result_ = {};
        view_->setMatches(nullptr);
        bar_->setStatus(text, problem);
        rebuildRows();
        emit searchFinished();
    };
    if (query.text.isEmpty())
        return refuse({}, false);
    QString error;
    std::shared_ptr<const LineMatcher> matcher = LineMatcher::make(query, &error);
    if (!matcher)
        return refuse(error, true);
    if (session_->building()) {
        searchAfterIndex_ = true;
        matcher_.reset();
        view_->setMatches(nullptr);
        bar_->setStatus(tr("Searching once the index is whole…"));
        return;
    }
    searchAfterIndex_ = false;
    matcher_ = matcher;
    searchQuery_ = query;
    searchIndex_ = session_->indexPtr();
    searchReader_ = session_->reader();
    view_->setMatches(&result_.lines, matcher_);
    const quint64 generation = searchGeneration_;
    std::shared_ptr<Mailbox> box = mailbox_;
    auto post = [box](std::function<void()> call) { box->post(std::move(call)); };
    search_ = SearchRunner::create(
        searchReader_, searchIndex_, matcher, fromLine,
        [this, post, generation](SearchChunk&& chunk) {
            if (chunk.lines.empty() && chunk.ok && !chunk.limited)
                return; // nothing to show; done() still comes
            auto c = std::make_shared<SearchChunk>(std::move(chunk));
            post([this, generation, c] { onSearchChunk(generation, *c); });
        },
        [this, post, generation](bool complete) {
            post([this, generation, complete] { onSearchDone(generation, complete); });
        });
    bar_->setStatus(tr("Searching…"));
    searchClock_.start();
    search_->start(0); // every core up to eight: each holds one unit of 256 KiB
}

void ViewerWindow::onSearchChunk(quint64 generation, const SearchChunk& chunk)
{
    if (generation != searchGeneration_)
        return;
    result_.lines.insert(result_.lines.end(), chunk.lines.begin(), chunk.lines.end());
    result_.matches += chunk.matches;
    result_.complete = result_.complete && chunk.ok;
    result_.limited = result_.limited || chunk.limited;
    if (!jumped_ && pendingJump_ < 0) {
        auto at = std::lower_bound(chunk.lines.begin(), chunk.lines.end(),
                                   quint32(qMax<qint64>(0, jumpFrom_)));
        if (at != chunk.lines.end())
            pendingJump_ = *at;
    }
    // The first match shows at once; after it the list catches up a few times a second.
    if (pendingJump_ >= 0)
        showSearchResults();
    else if (!searchRefresh_.isActive())
        searchRefresh_.start();
}

void ViewerWindow::showSearchResults()
{
    searchRefresh_.stop();
    if (search_)
        bar_->setStatus(tr("Searching… %1 so far")
                            .arg(countText(result_.matches, qint64(result_.lines.size()))));
    view_->setMatches(&result_.lines, matcher_);
    if (bar_->matchingOnly())
        rebuildRows();
    if (pendingJump_ >= 0 && rows_.rowCount() > 0) {
        jumped_ = true;
        const qint64 row = qMin(rows_.rowAtOrAfter(pendingJump_), rows_.rowCount() - 1);
        view_->setCurrentRow(row);
    }
    pendingJump_ = -1;
}

void ViewerWindow::onSearchDone(quint64 generation, bool complete)
{
    if (generation != searchGeneration_)
        return;
    search_.reset();
    result_.complete = result_.complete && complete;
    haveResult_ = true;
    if (!jumped_ && !result_.lines.empty())
        pendingJump_ = result_.lines.front(); // none after where the list was: from the top
    showSearchResults();
    releaseFreeMemory();
    const QString found = result_.matches == 0
                              ? tr("No match")
                              : countText(result_.matches, qint64(result_.lines.size()));
    bar_->setStatus(
        result_.limited
            ? tr("%1, but the expression gave up on some lines (too long or too complex)")
                  .arg(found)
            : found);
    if (!result_.complete)
        bar_->setStatus(tr("Reading the file failed; the counts are of the part read"), true);
    rebuildRows();
    updateProgress();
    emit searchFinished();
}

// After a reload that kept the first lines: their results stand, only the rest is searched.
void ViewerWindow::continueSearchAfterReload(qint64 keepLines)
{
    const bool resume = haveResult_ && result_.complete && keepLines > 0 && matcher_ &&
                        searchIndex_ && searchReader_ && bar_->query() == searchQuery_;
    if (!resume) {
        runSearch(0);
        return;
    }
    auto cut = std::lower_bound(result_.lines.begin(), result_.lines.end(), quint32(keepLines));
    for (auto it = cut; it != result_.lines.end(); ++it) {
        const qint64 start = searchIndex_->lineStart(*it);
        result_.matches -= matcher_->countIn(
            lineContent(searchReader_->bytes(start, searchIndex_->lineNext(*it) - start)));
    }
    result_.lines.erase(cut, result_.lines.end());
    jumped_ = true; // the user has seen the first match already
    runSearch(keepLines);
}

void ViewerWindow::findNext(bool backwards)
{
    if (!matcher_ || result_.lines.empty() || rows_.rowCount() == 0) {
        if (bar_->query().text.isEmpty())
            bar_->focusText();
        return;
    }
    const std::vector<quint32>& lines = result_.lines;
    const qint64 row = view_->currentRow();
    const qint64 here = row >= 0 ? rows_.lineOf(row) : -1;
    const std::vector<bool> shown = kinds_->shown();
    auto visible = [&](quint32 line) {
        const quint16 k = session_->index().kind(line);
        return k >= shown.size() || shown[k];
    };
    // From the current line on, in the direction asked, then around from the other end.
    const qint64 n = qint64(lines.size());
    qint64 at =
        backwards ? (std::lower_bound(lines.begin(), lines.end(), quint32(qMax<qint64>(0, here))) -
                     lines.begin()) -
                        1
                  : std::upper_bound(lines.begin(), lines.end(), quint32(qMax<qint64>(-1, here))) -
                        lines.begin();
    if (!backwards && here < 0)
        at = 0;
    bool wrapped = false;
    for (qint64 tried = 0; tried < n; ++tried) {
        if (at < 0 || at >= n) {
            at = backwards ? n - 1 : 0;
            wrapped = true;
        }
        if (visible(lines[std::size_t(at)])) {
            goToLine(lines[std::size_t(at)]);
            const qint64 number = at + 1;
            const QString place = !wrapped    ? tr("%1 — number %L2 of them")
                                  : backwards ? tr("%1 — number %L2 of them, from the end")
                                              : tr("%1 — number %L2 of them, from the top");
            bar_->setStatus(place.arg(countText(result_.matches, n)).arg(number));
            return;
        }
        at += backwards ? -1 : 1;
    }
}

void ViewerWindow::goToLine(qint64 line)
{
    if (rows_.rowCount() == 0)
        return;
    const qint64 row = qMin(rows_.rowAtOrAfter(line), rows_.rowCount() - 1);
    view_->setCurrentRow(row);
    view_->setFocus();
}

void ViewerWindow::goToTime(quint32 time)
{
    // The earliest line at or after the time: lines with a wrong date are found by that date.
    const qint64 found = lineAtTime(session_->index(), time);
    if (found < 0) {
        bar_->setStatus(tr("No line at or after that time"), true);
        return;
    }
    goToLine(found);
    view_->setTopRow(view_->currentRow());
    // Says where it went, which also takes the place of an error from an earlier try.
    bar_->setStatus(tr("Line %L1: the earliest at or after %2")
                        .arg(found + 1)
                        .arg(QDateTime::fromSecsSinceEpoch(time, QTimeZone::utc())
                                 .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))));
}

void ViewerWindow::copySelection()
{
    const auto [first, last] = view_->selection();
    if (first < 0)
        return;
    const LineIndex& index = session_->index();
    QString text;
    for (qint64 row = first; row <= last && row < rows_.rowCount(); ++row) {
        const qint64 line = rows_.lineOf(row);
        const qint64 start = index.lineStart(line);
        const QByteArray bytes = session_->reader()->bytes(start, index.lineNext(line) - start);
        text += Cp932Table::decodeEscaped(lineContent(bytes));
        text += QLatin1Char('\n');
    }
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QStringLiteral("text/plain;charset=utf-8"), text.toUtf8());
    QApplication::clipboard()->setMimeData(data);
    bar_->setStatus(
        (last == first ? tr("1 line copied") : tr("%L1 lines copied").arg(last - first + 1)));
}

void ViewerWindow::updateProgress()
{
    qint64 done = 0, total = 0;
    QString what;
    if (session_->building() && indexClock_.elapsed() > ProgressAfterMs) {
        done = session_->bytesDone();
        total = session_->bytesTotal();
        what = tr("Indexing");
    } else if (search_ && searchClock_.elapsed() > ProgressAfterMs) {
        done = search_->bytesDone();
        total = search_->bytesTotal();
        what = tr("Searching");
    }
    if (what.isEmpty()) {
        progress_->hide();
        if (!session_->building())
            indexClock_.restart();
        return;
    }
    progress_->setValue(total > 0 ? int(done * 1000 / total) : 0);
    progress_->setFormat(what + QStringLiteral(" %p%"));
    progress_->show();
}

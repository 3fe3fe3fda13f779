// The window's actions: search and its counts, Next and Previous, go to a time, copy, and the
// progress bar for work that takes longer than a quarter of a second.
#include "viewer/ViewerWindow.h"

#include "platform/Memory.h"
#include "viewer/Cp932Table.h"
#include "viewer/GoToTime.h"
#include "viewer/KindsPanel.h"
#include "viewer/LogView.h"
#include "viewer/SearchBar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>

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
    add(QStringLiteral("Search"), QKeySequence::Find, [this] { bar_->focusText(); });
    add(QStringLiteral("Next match"), QKeySequence(Qt::Key_F3), [this] { findNext(false); });
    add(QStringLiteral("Previous match"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
        [this] { findNext(true); });
    add(QStringLiteral("Go to date and time"), QKeySequence(Qt::CTRL | Qt::Key_G), [this] {
        const qint64 row = view_->currentRow();
        QString typed;
        const quint32 t = askGoToTime(this, row >= 0 ? timeNearRow(row, 1) : 0, &typed);
        if (t)
            goToTime(t);
        else if (!typed.isEmpty())
            bar_->setStatus(QStringLiteral("Not a date and time: %1").arg(typed), true);
    });
    add(QStringLiteral("Quit"), QKeySequence::Quit, [this] { close(); });
}

void ViewerWindow::startSearch()
{
    search_.reset();
    haveResult_ = false;
    result_ = {};
    view_->setMatches(nullptr);
    const SearchQuery query = bar_->query();
    if (query.text.isEmpty()) {
        bar_->setStatus({});
        rebuildRows();
        emit searchFinished();
        return;
    }
    QString error;
    std::shared_ptr<const LineMatcher> matcher = LineMatcher::make(query, &error);
    if (!matcher) {
        bar_->setStatus(error, true);
        rebuildRows();
        emit searchFinished();
        return;
    }
    if (session_->building()) {
        searchAfterIndex_ = true;
        bar_->setStatus(QStringLiteral("Searching once the index is whole…"));
        return;
    }
    searchAfterIndex_ = false;
    const quint64 generation = ++searchGeneration_;
    search_ = std::make_unique<SearchRunner>(
        session_->reader(), session_->index(), matcher, [this, generation](SearchResult&& result) {
            auto r = std::make_shared<SearchResult>(std::move(result));
            QMetaObject::invokeMethod(
                this, [this, generation, r] { onSearchDone(generation, r); }, Qt::QueuedConnection);
        });
    bar_->setStatus(QStringLiteral("Searching…"));
    searchClock_.start();
    search_->start(4); // four threads outrun grep already; more only hold more buffers
}

void ViewerWindow::onSearchDone(quint64 generation, std::shared_ptr<SearchResult> result)
{
    if (generation != searchGeneration_)
        return;
    search_.reset();
    result_ = std::move(*result);
    releaseFreeMemory();
    haveResult_ = true;
    if (result_.matches == 0)
        bar_->setStatus(QStringLiteral("No match"));
    else
        bar_->setStatus(QStringLiteral("%L1 matches in %L2 lines")
                            .arg(result_.matches)
                            .arg(qint64(result_.lines.size())));
    if (!result_.complete)
        bar_->setStatus(QStringLiteral("Reading the file failed; the counts are of the part read"),
                        true);
    view_->setMatches(&result_.lines);
    rebuildRows();
    updateProgress();
    emit searchFinished();
}

void ViewerWindow::findNext(bool backwards)
{
    if (!haveResult_ || result_.lines.empty() || rows_.rowCount() == 0) {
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
            bar_->setStatus(QStringLiteral("%L1 matches in %L2 lines — line %L3 of them%4")
                                .arg(result_.matches)
                                .arg(n)
                                .arg(number)
                                .arg(wrapped ? (backwards ? QStringLiteral(", from the end")
                                                          : QStringLiteral(", from the top"))
                                             : QString()));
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
    const LineIndex& index = session_->index();
    qint64 found = -1;
    index.forEachLine(0, index.lineCount(), [&](qint64 line, quint16, quint32 t) {
        if (found < 0 && t >= time && t != 0)
            found = line;
    });
    if (found < 0) {
        bar_->setStatus(QStringLiteral("No line at or after that time"), true);
        return;
    }
    goToLine(found);
    view_->setTopRow(view_->currentRow());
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
    bar_->setStatus(QStringLiteral("%L1 lines copied").arg(last - first + 1));
}

void ViewerWindow::updateProgress()
{
    qint64 done = 0, total = 0;
    QString what;
    if (session_->building() && indexClock_.elapsed() > ProgressAfterMs) {
        done = session_->bytesDone();
        total = session_->bytesTotal();
        what = QStringLiteral("Indexing");
    } else if (search_ && searchClock_.elapsed() > ProgressAfterMs) {
        done = search_->bytesDone();
        total = search_->bytesTotal();
        what = QStringLiteral("Searching");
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

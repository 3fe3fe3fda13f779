// The window's layout and how it follows its session: lines arriving, reloads, problems.
#include "viewer/ViewerWindow.h"

#include "trace/FitToScreen.h"
#include "trace/WindowFont.h"
#include "viewer/KindsPanel.h"
#include "viewer/LogView.h"
#include "viewer/SearchBar.h"
#include "viewer/SearchThreads.h"
#include "viewer/TimelineWidget.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

ViewerWindow::ViewerWindow(const QString& path, QWidget* parent)
    : QMainWindow(parent), session_(std::make_unique<LogSession>(path)), mailbox_(Mailbox::create())
{
    setObjectName(QStringLiteral("viewerWindow"));
    setWindowTitle(tr("%1 — varnok-view").arg(QFileInfo(path).fileName()));
    buildLayout();
    buildActions();
    connect(session_.get(), &LogSession::indexReplaced, this, [this] {
        // A file opened anew: the list lets go of the old index before any line of the new one.
        stopSearch();
        result_ = {};
        haveResult_ = false;
        matcher_.reset();
        view_->setMatches(nullptr);
        rows_ = RowMap::all(0);
        view_->setContent(session_->indexPtr(), session_->reader(), &rows_);
    });
    connect(session_.get(), &LogSession::linesAdded, this, &ViewerWindow::onLinesAdded);
    connect(session_.get(), &LogSession::indexReady, this, &ViewerWindow::onIndexReady);
    connect(session_.get(), &LogSession::problemChanged, this, &ViewerWindow::onProblem);
    progressTimer_.setInterval(100);
    connect(&progressTimer_, &QTimer::timeout, this, &ViewerWindow::updateProgress);
    progressTimer_.start();
    searchRefresh_.setSingleShot(true);
    searchRefresh_.setInterval(150);
    connect(&searchRefresh_, &QTimer::timeout, this, &ViewerWindow::showSearchResults);
    // Pieces of the index come in by the dozen a second; the list and the kinds follow them a few
    // times a second, so that the window stays free for the user.
    linesTimer_.setSingleShot(true);
    linesTimer_.setInterval(120);
    connect(&linesTimer_, &QTimer::timeout, this, [this] {
        if (linesPending_)
            onLinesAddedNow();
    });
    timelineTimer_.setSingleShot(true);
    timelineTimer_.setInterval(300);
    connect(&timelineTimer_, &QTimer::timeout, this, &ViewerWindow::rebuildTimeline);
    indexClock_.start();
    session_->open();
    view_->setContent(session_->indexPtr(), session_->reader(), &rows_);
    onProblem();
}

ViewerWindow::~ViewerWindow()
{
    mailbox_->close();
    stopSearch();
}

void ViewerWindow::buildLayout()
{
    setFont(windowFont());
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new SearchBar(central);
    column->addWidget(bar_);

    auto* vertical = new QSplitter(Qt::Vertical, central);
    timeline_ = new TimelineWidget(vertical);
    auto* horizontal = new QSplitter(Qt::Horizontal, vertical);
    kinds_ = new KindsPanel(horizontal);
    stack_ = new QStackedWidget(horizontal);
    view_ = new LogView(stack_);
    problem_ = new QLabel(stack_);
    problem_->setObjectName(QStringLiteral("problem"));
    problem_->setAlignment(Qt::AlignCenter);
    problem_->setWordWrap(true);
    QFont big = font();
    big.setPixelSize(15);
    problem_->setFont(big);
    stack_->addWidget(view_);
    stack_->addWidget(problem_);
    horizontal->addWidget(kinds_);
    horizontal->addWidget(stack_);
    horizontal->setStretchFactor(1, 1);
    horizontal->setSizes({300, 900});
    vertical->addWidget(timeline_);
    vertical->addWidget(horizontal);
    vertical->setStretchFactor(1, 1);
    vertical->setSizes({130, 600});
    column->addWidget(vertical, 1);
    setCentralWidget(central);
    buildStatusLine();
    connectParts();
}

void ViewerWindow::buildStatusLine()
{
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusText"));
    statusBar()->addWidget(status_, 1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setMaximumWidth(260);
    progress_->setRange(0, 1000);
    progress_->setTextVisible(true);
    progress_->hide();
    statusBar()->addPermanentWidget(progress_);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_->setMinimumWidth(0);
}

void ViewerWindow::connectParts()
{
    connect(kinds_, &KindsPanel::shownChanged, this, [this] {
        rebuildRows();
        rebuildTimeline();
    });
    connect(view_, &LogView::viewChanged, this, &ViewerWindow::updateShownSpan);
    connect(view_, &LogView::currentChanged, this, &ViewerWindow::updateShownSpan);
    connect(view_, &LogView::copyRequested, this, &ViewerWindow::copySelection);
    connect(view_, &LogView::rowsPainted, this, [this] {
        if (!firstShown_) {
            firstShown_ = true;
            emit firstScreenShown();
        }
    });
    connect(timeline_, &TimelineWidget::lineClicked, this, &ViewerWindow::goToLine);
    connect(timeline_, &TimelineWidget::rebuildWanted, this, &ViewerWindow::rebuildTimeline);
    connect(timeline_, &TimelineWidget::spanChosen, this, &ViewerWindow::rebuildRows);
    connect(bar_, &SearchBar::queryChanged, this, &ViewerWindow::startSearch);
    connect(bar_, &SearchBar::next, this, [this] { findNext(false); });
    connect(bar_, &SearchBar::previous, this, [this] { findNext(true); });
    connect(bar_, &SearchBar::matchingOnlyChanged, this, &ViewerWindow::rebuildRows);
}

// No larger than the free part of the screen it opens on, at any scale; the keys work at once,
// also where no window manager gives the window the focus.
void ViewerWindow::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (placed_)
        return;
    placed_ = true;
    // A size someone asked for stands, as long as it fits.
    if (!testAttribute(Qt::WA_Resized))
        resize(1200, 760);
    fitToScreen(this);
    QTimer::singleShot(0, this, [this] {
        activateWindow();
        if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != this)
            view_->setFocus(Qt::ActiveWindowFocusReason);
    });
}

void ViewerWindow::onLinesAdded()
{
    linesPending_ = true;
    if (!linesTimer_.isActive()) {
        onLinesAddedNow();
        linesTimer_.start();
    }
}

void ViewerWindow::onLinesAddedNow()
{
    linesPending_ = false;
    const qint64 current = view_->currentRow() >= 0 ? rows_.lineOf(view_->currentRow()) : -1;
    rows_ = RowMap::filtered(session_->index(), kinds_->shown(), nullptr, timeline_->chosenSpan());
    view_->rowsChanged();
    if (current < 0 && rows_.rowCount() > 0)
        view_->setCurrentRow(0);
    kinds_->update(session_->index().kinds());
    if (!timelineTimer_.isActive())
        timelineTimer_.start();
    updateStatus();
}

void ViewerWindow::onIndexReady(bool reload, qint64 keepLines)
{
    // Where the list was, as line numbers: the same lines keep their numbers when kept.
    const qint64 topLine = rows_.rowCount() ? rows_.lineOf(view_->topRow()) : 0;
    const qint64 currentLine = view_->currentRow() >= 0 ? rows_.lineOf(view_->currentRow()) : -1;
    const auto [first, last] = view_->selection();
    const qint64 anchorLine =
        first >= 0 ? rows_.lineOf(view_->currentRow() == first ? last : first) : -1;
    // At the end of the list, the list stays at the end as lines arrive (as tail -f does).
    const qint64 rowsBefore = rows_.rowCount();
    const bool atEnd = reload && rowsBefore > 0 && view_->atEnd();
    const bool lastCurrent = reload && view_->currentRow() == rowsBefore - 1;
    linesTimer_.stop();
    linesPending_ = false;
    rows_ = RowMap::all(0);
    view_->setContent(session_->indexPtr(), session_->reader(), &rows_);
    view_->setNewLinesFrom(session_->newLinesFrom());
    kinds_->update(session_->index().kinds());
    if (reload && search_) // a search of the old file: it starts again below
        stopSearch();
    if (reload && keepLines == 0) {
        haveResult_ = false;
        result_ = {};
        view_->setMatches(nullptr);
    }
    rebuildRows();
    rebuildTimeline();
    if (reload && atEnd && keepLines > 0) {
        if (lastCurrent || currentLine < 0)
            view_->setCurrentRow(rows_.rowCount() - 1);
        else if (currentLine < keepLines)
            view_->selectRows(rows_.rowAtOrAfter(anchorLine), rows_.rowAtOrAfter(currentLine));
        view_->scrollToEnd();
    } else if (reload) {
        if (keepLines > 0 && topLine < keepLines) {
            view_->setTopRow(rows_.rowAtOrAfter(topLine));
            if (currentLine >= 0 && currentLine < keepLines)
                view_->selectRows(rows_.rowAtOrAfter(anchorLine), rows_.rowAtOrAfter(currentLine));
            else if (currentLine >= 0) // a line the fetch replaced: the nearest that is left
                view_->setCurrentRow(qMin(rows_.rowAtOrAfter(currentLine), rows_.rowCount() - 1));
            view_->setTopRow(rows_.rowAtOrAfter(topLine));
        } else {
            view_->setTopRow(0);
            view_->setCurrentRow(0);
        }
    } else if (view_->currentRow() < 0) {
        view_->setCurrentRow(0);
    }
    if (!bar_->query().text.isEmpty() && reload)
        continueSearchAfterReload(keepLines);
    else if (!bar_->query().text.isEmpty() && searchAfterIndex_)
        runSearch(0);
    updateStatus();
    onProblem();
}

void ViewerWindow::onProblem()
{
    const QString& problem = session_->problem();
    const bool nothing = session_->index().lineCount() == 0 && !session_->building();
    if (!problem.isEmpty() && nothing) {
        problem_->setText(problem + QStringLiteral("\n\n") +
                          tr("The viewer waits for the file to appear."));
        stack_->setCurrentWidget(problem_);
    } else {
        stack_->setCurrentWidget(view_);
    }
    updateStatus();
}

void ViewerWindow::rebuildRows()
{
    const qint64 current = view_->currentRow() >= 0 && view_->currentRow() < rows_.rowCount()
                               ? rows_.lineOf(view_->currentRow())
                               : -1;
    const bool matching = bar_->matchingOnly() && haveResult_;
    rows_ = RowMap::filtered(session_->index(), kinds_->shown(),
                             matching ? &result_.lines : nullptr, timeline_->chosenSpan());
    view_->rowsChanged();
    if (current >= 0 && rows_.rowCount() > 0) {
        view_->setCurrentRow(qMin(rows_.rowAtOrAfter(current), rows_.rowCount() - 1));
    }
    updateShownSpan();
    updateStatus();
}

void ViewerWindow::rebuildTimeline()
{
    const LineIndex& index = session_->index();
    const quint64 generation = ++timelineGeneration_;
    if (index.lineCount() < backgroundTimelineLines_) {
        timeline_->setTimeline(buildTimeline(index, kinds_->shown(), timeline_->request()),
                               kinds_->colours());
        updateShownSpan();
        return;
    }
    // A pass over millions of lines: on a search thread, over a copy of the index that shares
    // its pieces, so that the index may grow meanwhile and the window stays free.
    auto snapshot = std::make_shared<const LineIndex>(index);
    std::shared_ptr<Mailbox> box = mailbox_;
    SearchThreads::run(
        [this, box, snapshot, generation, shown = kinds_->shown(), request = timeline_->request()] {
            auto built = std::make_shared<Timeline>(buildTimeline(*snapshot, shown, request));
            box->post([this, generation, built] {
                if (generation != timelineGeneration_)
                    return; // a newer one is on its way
                timeline_->setTimeline(std::move(*built), kinds_->colours());
                updateShownSpan();
            });
        });
}

// The time of the row, or of the nearest dated row in the direction of step.
quint32 ViewerWindow::timeNearRow(qint64 row, int step) const
{
    for (int i = 0; i < 200 && row >= 0 && row < rows_.rowCount(); ++i, row += step) {
        if (const quint32 t = session_->index().time(rows_.lineOf(row)))
            return t;
    }
    return 0;
}

void ViewerWindow::updateShownSpan()
{
    if (rows_.rowCount() == 0) {
        timeline_->setShownSpan(0, 0);
        return;
    }
    const qint64 top = view_->topRow();
    const qint64 bottom = qMin(rows_.rowCount(), top + view_->visibleRows()) - 1;
    quint32 first = timeNearRow(top, 1);
    quint32 last = timeNearRow(bottom, -1);
    if (!first || !last)
        first = last = qMax(first, last);
    timeline_->setShownSpan(first, last);
}

void ViewerWindow::updateStatus()
{
    const LineIndex& index = session_->index();
    int kinds = 0;
    for (int id = 0; id < index.kinds().size(); ++id)
        kinds += index.kinds().count(quint16(id)) > 0;
    QString text =
        tr("%1 — %L2 lines, %L3 kinds").arg(session_->path()).arg(index.lineCount()).arg(kinds);
    if (!rows_.isAll())
        text += tr("; %L1 shown").arg(rows_.rowCount());
    // As the fetch counts them: the lines of the file now less the lines it had.
    if (session_->newLinesFrom() >= 0)
        text += tr("; %L1 added by the last fetch").arg(session_->newLineCount());
    if (!session_->problem().isEmpty() && index.lineCount() > 0)
        text += QStringLiteral(" — ") + session_->problem();
    status_->setText(text);
}

// The viewer's window: the search row, the timeline, the kinds panel and the list, over one
// LogSession. It only ever reads the file.
#pragma once

#include "viewer/LogSession.h"
#include "viewer/Mailbox.h"
#include "viewer/RowMap.h"
#include "viewer/Search.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <memory>

class KindsPanel;
class LogView;
class QLabel;
class QProgressBar;
class QStackedWidget;
class SearchBar;
class TimelineWidget;

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewerWindow(const QString& path, QWidget* parent = nullptr);
    ~ViewerWindow() override;

    LogSession& session() { return *session_; }
    LogView* view() const { return view_; }
    SearchBar* searchBar() const { return bar_; }
    KindsPanel* kindsPanel() const { return kinds_; }
    TimelineWidget* timeline() const { return timeline_; }
    const RowMap& rows() const { return rows_; }
    bool searching() const { return search_ != nullptr || searchAfterIndex_; }
    const SearchResult& searchResult() const { return result_; }

    // The actions behind the keys, for the menu and for tests.
    void findNext(bool backwards = false);
    void goToTime(quint32 time);
    void copySelection();
    void goToLine(qint64 line);

    // Indexes of at least this many lines get their timeline built on a thread (tests lower it).
    void setBackgroundTimelineLines(qint64 lines) { backgroundTimelineLines_ = lines; }

    // How a search's counts read: "3 matches in 2 lines".
    static QString countText(qint64 matches, qint64 lines);

protected:
    void showEvent(QShowEvent* e) override;

signals:
    void firstScreenShown(); // the first paint that showed lines of the file
    void searchFinished();   // with counts, or refused (an empty text, a bad expression)

private:
    void buildLayout();
    void buildStatusLine();
    void connectParts();
    void buildActions();
    void onLinesAdded();
    void onIndexReady(bool reload, qint64 keepLines);
    void onProblem();
    void rebuildRows();
    void rebuildTimeline();
    void updateShownSpan();
    void updateStatus();
    void startSearch();
    // Searches from line on; lines before it keep the results they have.
    void runSearch(qint64 fromLine);
    void stopSearch();
    void onSearchChunk(quint64 generation, const SearchChunk& chunk);
    void onSearchDone(quint64 generation, bool complete);
    void showSearchResults();
    void continueSearchAfterReload(qint64 keepLines);
    void onLinesAddedNow();
    void updateProgress();
    quint32 timeNearRow(qint64 row, int step) const;

    std::unique_ptr<LogSession> session_;
    RowMap rows_;
    SearchBar* bar_ = nullptr;
    TimelineWidget* timeline_ = nullptr;
    KindsPanel* kinds_ = nullptr;
    LogView* view_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* problem_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;

    // Where a search's results come back to; closed when the window goes.
    std::shared_ptr<Mailbox> mailbox_;
    std::shared_ptr<SearchRunner> search_;
    std::shared_ptr<const LineMatcher> matcher_;
    // The index and file that result_ describes.
    std::shared_ptr<const LineIndex> searchIndex_;
    std::shared_ptr<const LogReader> searchReader_;
    SearchQuery searchQuery_;
    SearchResult result_;
    bool haveResult_ = false; // the search ran to its end
    bool searchAfterIndex_ = false;
    quint64 searchGeneration_ = 0;
    qint64 jumpFrom_ = -1;    // the first match at or after this line is shown as it comes
    qint64 pendingJump_ = -1; // a line to show at the next refresh
    bool jumped_ = false;
    QTimer searchRefresh_;
    QTimer linesTimer_;
    bool linesPending_ = false;
    QElapsedTimer searchClock_;
    QElapsedTimer indexClock_;
    QTimer progressTimer_;
    QTimer timelineTimer_;
    quint64 timelineGeneration_ = 0;
    bool firstShown_ = false;
    bool placed_ = false;
    qint64 backgroundTimelineLines_ = 1'000'000;
};

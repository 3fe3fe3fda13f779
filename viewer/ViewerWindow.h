// The viewer's window: the search row, the timeline, the kinds panel and the list, over one
// LogSession. It only ever reads the file.
#pragma once

#include "viewer/LogSession.h"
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
    bool searching() const { return search_ != nullptr; }
    const SearchResult& searchResult() const { return result_; }

    // The actions behind the keys, for the menu and for tests.
    void findNext(bool backwards = false);
    void goToTime(quint32 time);
    void copySelection();
    void goToLine(qint64 line);

signals:
    void firstScreenShown(); // the first paint that showed lines of the file
    void searchFinished();   // with counts, or refused (an empty text, a bad expression)

private:
    void buildLayout();
    void buildActions();
    void onLinesAdded();
    void onIndexReady(bool reload, qint64 keepLines);
    void onProblem();
    void rebuildRows();
    void rebuildTimeline();
    void updateShownSpan();
    void updateStatus();
    void startSearch();
    void onSearchDone(quint64 generation, std::shared_ptr<SearchResult> result);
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

    std::unique_ptr<SearchRunner> search_;
    SearchResult result_;
    bool haveResult_ = false;
    bool searchAfterIndex_ = false;
    quint64 searchGeneration_ = 0;
    QElapsedTimer searchClock_;
    QElapsedTimer indexClock_;
    QTimer progressTimer_;
    QTimer timelineTimer_;
    bool firstShown_ = false;
};

// The viewer's window over many routers: the routers panel, and the chosen routers' lines merged
// by time in one list, searched, filtered by kind, drawn on the timeline and gone to by date as
// one log. It only ever reads the files.
#pragma once

#include "viewer/Fleet.h"
#include "viewer/FleetTimeline.h"
#include "viewer/LogView.h"
#include "viewer/Mailbox.h"
#include "viewer/Search.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

class KindsPanel;
class QComboBox;
class QLabel;
class QProgressBar;
class QSpinBox;
class RoutersPanel;
class SearchBar;
class TimelineWidget;

class FleetWindow : public QMainWindow {
    Q_OBJECT
public:
    // title names the window (the folder given, or empty for a list of files).
    explicit FleetWindow(std::vector<RouterLog> logs, const QString& title = {},
                         QWidget* parent = nullptr);
    ~FleetWindow() override;

    Fleet& fleet() { return *fleet_; }
    RoutersPanel* routersPanel() const { return routers_; }
    LogView* view() const { return view_; }
    SearchBar* searchBar() const { return bar_; }
    KindsPanel* kindsPanel() const { return kinds_; }
    TimelineWidget* timeline() const { return timeline_; }
    QComboBox* stackChoice() const { return stack_; }
    QSpinBox* staleChoice() const { return stale_; }
    // The rows shown, and the router (the fleet's number) of each log of them.
    const MergedRows& rows() const { return *merged_; }
    const std::vector<int>& shownRouters() const { return chosen_; }
    // The router and its line at a row.
    std::pair<int, qint64> lineAt(qint64 row) const;
    bool searching() const;
    // The search's counts over every router shown.
    qint64 matchCount() const;
    qint64 matchLineCount() const;

    // The actions behind the keys, for the menu and for tests.
    void findNext(bool backwards = false);
    void goToTime(quint32 time);
    void goToRow(qint64 row);
    void copySelection();

    // The panel's clock (tests give their own); the panel is brought up to date at once.
    void setClock(std::function<QDateTime()> clock);
    // Seconds; 0: twice the router's timer when known, else two hours.
    void setStaleThreshold(qint64 seconds);
    // Merges, counts and draws now what would otherwise follow a moment later.
    void refreshNow();

signals:
    void searchFinished(); // every router shown searched, or the search refused
    void rowsMerged();     // the rows were merged anew

protected:
    void showEvent(QShowEvent* e) override;

private:
    struct RouterSearch {
        std::shared_ptr<SearchRunner> runner;
        SearchResult result;
        quint64 generation = 0;
        bool done = false;
    };

    void buildLayout();
    QWidget* buildRouters(QWidget* parent);
    void buildStatusLine();
    void buildActions();
    void connectSessions();
    void onChosen(const std::vector<int>& routers);
    void onIndexReady(int router, bool reload);
    void scheduleMerge();
    void merge();
    FleetKinds stableKinds(const LogIndexes& logs);
    void rebuildTimeline();
    void refreshPanel();
    void updateShownSpan();
    void updateStatus();
    void updateProgress();
    int logOf(int router) const;
    quint32 timeNearRow(qint64 row, int step) const;
    qint64 matchRow(int log, bool backwards, qint64 from) const;

    void startSearch();
    void stopSearch();
    void runSearchOf(int router);
    void onSearchChunk(int router, quint64 generation, const SearchChunk& chunk);
    void onSearchDone(int router, quint64 generation, bool complete);
    void showSearchResults();
    bool searchWhole() const;
    void fillMatches();

    std::unique_ptr<Fleet> fleet_;
    std::function<QDateTime()> clock_;
    std::vector<int> chosen_; // routers merged, in the fleet's order
    std::shared_ptr<const MergedRows> merged_ = std::make_shared<MergedRows>();
    MergedContent content_;
    KindTable kindOrder_; // every kind key seen, so that a kind keeps its id in the panel
    FleetKinds kindsNow_;
    std::vector<std::shared_ptr<const MergeKeys>> mergeKeys_; // by router, made ahead

    RoutersPanel* routers_ = nullptr;
    SearchBar* bar_ = nullptr;
    TimelineWidget* timeline_ = nullptr;
    KindsPanel* kinds_ = nullptr;
    LogView* view_ = nullptr;
    QComboBox* stack_ = nullptr;
    QSpinBox* stale_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* progress_ = nullptr;

    std::shared_ptr<Mailbox> mailbox_;
    std::shared_ptr<const LineMatcher> matcher_;
    std::vector<RouterSearch> searches_; // by router
    quint64 searchGeneration_ = 0;
    bool searchAfterIndex_ = false;
    bool haveResult_ = false;
    bool jumped_ = false;
    qint64 jumpFrom_ = 0; // the first match at or after this row is shown as it comes
    QTimer searchRefresh_;
    QTimer mergeTimer_;
    bool mergePending_ = false;
    QTimer panelTimer_;
    QTimer progressTimer_;
    quint64 timelineGeneration_ = 0;
    // Merges of at least this many rows get their timeline built on a thread.
    qint64 backgroundTimelineRows_ = 1'000'000;
    QElapsedTimer indexClock_;
};

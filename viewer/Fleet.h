// Many routers' logs at once: where they are, each one's session and last run, and which of
// them need a look (a failed fetch, a log that stopped growing, no run at all).
#pragma once

#include "logfile/RunRecord.h"
#include "viewer/LogSession.h"
#include "viewer/MergedRows.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

struct RouterLog {
    QString name;    // the log's folder name
    QString logPath; // <folder>/Kelmora.txt
    QString runPath; // <folder>/varnok-run.txt
};

// From the command line: each folder's own Kelmora.txt and each */Kelmora.txt one level down,
// and every file named as it is. Sorted by name; a name two folders share is told apart by the
// folder above. problems gets a line for an argument that is neither.
std::vector<RouterLog> findRouterLogs(const QStringList& arguments,
                                      QStringList* problems = nullptr);

// The interval of a systemd timer's text (OnUnitActiveSec, or OnCalendar's shorthands and
// "*:0/N"), in seconds; nullopt when it cannot be told from the text alone.
std::optional<qint64> timerIntervalSeconds(const QByteArray& unitText);
// The interval of the user timer that fetches the router in folder (the template units:
// varnok@NAME.timer, its drop-ins and varnok@.timer under ~/.config/systemd/user, for a folder
// ~/routers/NAME; or a varnok*.timer in the folder itself), nullopt when none can be read.
std::optional<qint64> routerTimerInterval(const QString& folder);

// A time as a log's stamps count it: the wall clock, read as if it were UTC (the stamps carry
// no zone; the router's clock is taken to be in the viewer's zone).
quint32 logClock(const QDateTime& t);

// What one pass over a log's index tells.
struct LogFigures {
    quint32 newest = 0; // the latest date of any line, 0 for none
    qint64 lastDay = 0; // lines dated in the 24 hours before now (or later: a clock ahead)
};
LogFigures logFigures(const LineIndex& index, quint32 now);

// The panel's order, worst first; a run file that cannot be read counts as a failed run.
enum class Trouble { Failed, Stale, NoRun, Fine };

struct RouterStatus {
    int router = -1; // its place in the fleet
    QString name;
    RunRecord run;
    LogFigures figures;
    QDateTime grown;          // when the log last grew (its file's modification time), or invalid
    qint64 staleAfter = 7200; // seconds
    bool stale = false;
    QString problem; // the log itself cannot be read
    Trouble trouble = Trouble::Fine;
};
// Trouble first, then by name.
bool troubleBefore(const RouterStatus& a, const RouterStatus& b);
Trouble troubleOf(const RouterStatus& s);

class Fleet : public QObject {
    Q_OBJECT
public:
    // options.threads 0: one thread per log, as many logs at once as the machine has cores but
    // one (at most sixteen), the next as soon as one is whole.
    explicit Fleet(std::vector<RouterLog> logs, IndexOptions options = {},
                   QObject* parent = nullptr);
    ~Fleet() override;

    int size() const { return int(logs_.size()); }
    const RouterLog& log(int router) const { return logs_[std::size_t(router)]; }
    LogSession& session(int router) const { return *sessions_[std::size_t(router)]; }
    const RunRecord& run(int router) const { return runs_[std::size_t(router)]; }
    // The indexes as they are now, in the routers' order, for a merge.
    LogIndexes indexes() const;

    // Opens every log and reads every run file; the logs are indexed a few at a time.
    void open();
    // The log is not yet indexed whole: waiting for its turn, or being indexed.
    bool indexing(int router) const;
    // Reads every run file again and tells of those that changed; the poll calls it, tests too.
    void checkRuns();
    // How often the run files are read by themselves; 0 stops it.
    void setPollInterval(int ms);
    // A fixed threshold for a log that stopped growing, in seconds; 0: twice the router's timer
    // when it can be read, else two hours.
    void setStaleThreshold(qint64 seconds) { threshold_ = seconds; }
    qint64 staleThreshold(int router) const;

    RouterStatus status(int router, const QDateTime& now) const;
    // Every router's status, trouble first.
    std::vector<RouterStatus> statuses(const QDateTime& now) const;

signals:
    void runChanged(int router);

private:
    void watchRuns();

    std::vector<RouterLog> logs_;
    std::vector<std::unique_ptr<LogSession>> sessions_;
    std::vector<RunRecord> runs_;
    std::vector<std::optional<qint64>> timers_;
    // One pass over an index per router for as long as its lines and now stay the same.
    struct Figures {
        const LineIndex* index = nullptr;
        qint64 lines = -1;
        quint32 now = 0;
        LogFigures figures;
    };
    mutable std::vector<Figures> figures_;
    qint64 threshold_ = 0;
    QFileSystemWatcher watcher_;
    QTimer poll_;
};

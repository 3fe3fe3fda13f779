// Finding the routers' logs, reading their timers, and keeping their run files in view.
#include "viewer/Fleet.h"

#include "viewer/ParallelFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <map>
#include <thread>

namespace {

const QString LogName = QStringLiteral("Kelmora.txt");

RouterLog routerLog(const QString& logPath)
{
    const QFileInfo info(logPath);
    const QString folder = info.absolutePath();
    return {QFileInfo(folder).fileName(), info.absoluteFilePath(),
            QDir(folder).filePath(runRecordFileName())};
}

// Two folders of one name (two copies of a router's folder) get the folder above as well.
void tellApart(std::vector<RouterLog>& logs)
{
    std::map<QString, int> seen;
    for (const RouterLog& l : logs)
        ++seen[l.name];
    for (RouterLog& l : logs) {
        if (seen[l.name] > 1) {
            const QDir up = QFileInfo(QFileInfo(l.logPath).absolutePath()).absoluteDir();
            l.name = up.dirName() + QLatin1Char('/') + l.name;
        }
    }
}

} // namespace

std::vector<RouterLog> findRouterLogs(const QStringList& arguments, QStringList* problems)
{
    std::vector<RouterLog> logs;
    QStringList seen;
    auto add = [&](const QString& path) {
        const QString abs = QFileInfo(path).absoluteFilePath();
        if (!seen.contains(abs)) {
            seen << abs;
            logs.push_back(routerLog(abs));
        }
    };
    for (const QString& arg : arguments) {
        const QFileInfo info(arg);
        if (info.isDir()) {
            const QDir dir(info.absoluteFilePath());
            if (QFileInfo(dir.filePath(LogName)).isFile())
                add(dir.filePath(LogName));
            for (const QString& sub :
                 dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
                const QString path = dir.filePath(sub + QLatin1Char('/') + LogName);
                if (QFileInfo(path).isFile())
                    add(path);
            }
        } else if (info.isFile()) {
            add(arg);
        } else if (problems) {
            *problems
                << QCoreApplication::translate("Fleet", "%1: no such file or folder").arg(arg);
        }
    }
    tellApart(logs);
    std::stable_sort(logs.begin(), logs.end(), [](const RouterLog& a, const RouterLog& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    return logs;
}

namespace {

// A systemd time span: "90", "90s", "30min", "1h 30min", "2h", "1d", "1w".
std::optional<qint64> spanSeconds(QByteArray text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    static const std::pair<const char*, qint64> Units[] = {
        {"usec", 0},      {"us", 0},       {"msec", 0},     {"ms", 0},       {"seconds", 1},
        {"second", 1},    {"sec", 1},      {"s", 1},        {"minutes", 60}, {"minute", 60},
        {"min", 60},      {"m", 60},       {"hours", 3600}, {"hour", 3600},  {"hr", 3600},
        {"h", 3600},      {"days", 86400}, {"day", 86400},  {"d", 86400},    {"weeks", 604800},
        {"week", 604800}, {"w", 604800}};
    qint64 total = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        qsizetype j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
        if (j == i)
            return std::nullopt;
        const qint64 n = text.mid(i, j - i).toLongLong();
        while (j < text.size() && text[j] == ' ')
            ++j;
        qsizetype e = j;
        while (e < text.size() && text[e] >= 'a' && text[e] <= 'z')
            ++e;
        const QByteArray unit = text.mid(j, e - j);
        qint64 scale = unit.isEmpty() ? 1 : -1;
        for (const auto& [name, s] : Units)
            if (unit == name)
                scale = s;
        if (scale < 0)
            return std::nullopt;
        total += n * scale;
        i = e;
    }
    return total > 0 ? std::optional<qint64>(total) : std::nullopt;
}

std::optional<qint64> calendarSeconds(const QByteArray& v)
{
    static const std::pair<const char*, qint64> Shorthands[] = {
        {"minutely", 60},           {"hourly", 3600},     {"daily", 86400},
        {"weekly", 604800},         {"monthly", 2678400}, {"quarterly", 7948800},
        {"semiannually", 15897600}, {"yearly", 31622400}, {"annually", 31622400}};
    for (const auto& [name, s] : Shorthands)
        if (v == name)
            return s;
    // "*:0/15" or "*:00/15": every 15 minutes; "*:07" or "*:07:00": hourly at minute 7.
    if (v.startsWith("*:")) {
        const QByteArray rest = v.mid(2);
        const qsizetype slash = rest.indexOf('/');
        bool ok = false;
        if (slash > 0 && !rest.contains(':')) {
            const int step = rest.mid(slash + 1).toInt(&ok);
            if (ok && step > 0 && step <= 60 && 60 % step == 0)
                return step * 60;
        }
        const QByteArray minute = rest.split(':').first();
        minute.toInt(&ok);
        if (ok && slash < 0)
            return 3600;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> timerIntervalSeconds(const QByteArray& unitText)
{
    // The last setting wins, as systemd reads it; an empty OnCalendar= clears the earlier ones.
    std::optional<qint64> active, calendar;
    bool inTimer = false;
    for (QByteArray line : unitText.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inTimer = line == "[Timer]";
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (!inTimer || eq <= 0 || line.startsWith('#') || line.startsWith(';'))
            continue;
        const QByteArray key = line.left(eq).trimmed(), value = line.mid(eq + 1).trimmed();
        if (key == "OnUnitActiveSec" || key == "OnUnitInactiveSec")
            active = value.isEmpty() ? std::nullopt : spanSeconds(value);
        else if (key == "OnCalendar")
            calendar = value.isEmpty() ? std::nullopt : calendarSeconds(value);
    }
    if (active && calendar)
        return std::min(*active, *calendar);
    return active ? active : calendar;
}

std::optional<qint64> routerTimerInterval(const QString& folder)
{
    const QString name = QFileInfo(folder).fileName();
    QStringList files;
    const QDir here(folder);
    for (const QString& f :
         here.entryList({QStringLiteral("varnok*.timer")}, QDir::Files, QDir::Name))
        files << here.filePath(f);
    const QDir home = QDir::home();
    if (files.isEmpty() &&
        QFileInfo(folder).absolutePath() == home.filePath(QStringLiteral("routers"))) {
        // The template, then the instance's own file, then its drop-ins: each later one overrides.
        const QDir user(home.filePath(QStringLiteral(".config/systemd/user")));
        const QString instance = QStringLiteral("varnok@%1.timer").arg(name);
        files << user.filePath(QStringLiteral("varnok@.timer")) << user.filePath(instance);
        const QDir dropIns(user.filePath(instance + QStringLiteral(".d")));
        for (const QString& f :
             dropIns.entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name))
            files << dropIns.filePath(f);
    }
    QByteArray text;
    for (const QString& path : files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            text += f.read(64 * 1024) + "\n";
    }
    return timerIntervalSeconds(text);
}

quint32 logClock(const QDateTime& t)
{
    const QDateTime local = t.toLocalTime();
    const qint64 s = QDateTime(local.date(), local.time(), QTimeZone::utc()).toSecsSinceEpoch();
    return quint32(std::clamp<qint64>(s, 0, 0xFFFFFFFFLL));
}

LogFigures logFigures(const LineIndex& index, quint32 now)
{
    LogFigures f;
    const quint32 dayAgo = now > 86400 ? now - 86400 : 0;
    index.forEachLine(0, index.lineCount(), [&](qint64, quint16, quint32 t) {
        f.newest = std::max(f.newest, t);
        f.lastDay += t > dayAgo;
    });
    return f;
}

Trouble troubleOf(const RouterStatus& s)
{
    if (s.run.failed() || s.run.state == RunRecord::State::Unreadable)
        return Trouble::Failed;
    if (s.stale)
        return Trouble::Stale;
    if (s.run.state == RunRecord::State::NoRun)
        return Trouble::NoRun;
    return Trouble::Fine;
}

bool troubleBefore(const RouterStatus& a, const RouterStatus& b)
{
    if (a.trouble != b.trouble)
        return a.trouble < b.trouble;
    const int byName = QString::localeAwareCompare(a.name, b.name);
    return byName != 0 ? byName < 0 : a.router < b.router;
}

Fleet::Fleet(std::vector<RouterLog> logs, IndexOptions options, QObject* parent)
    : QObject(parent), logs_(std::move(logs))
{
    // A log indexed by a thread of its own, as many at once as there are cores but one (up to
    // sixteen): fifty logs of 20 MB are indexed sooner so than one after another with eight
    // threads each, whose last stretches wait, and the window's thread keeps a core. The turns
    // are taken on the builders' threads, so that a log waits for no event of the window's
    // thread to begin.
    if (options.threads == 0) {
        options.threads = 1;
        options.gate = std::make_shared<IndexGate>(
            int(std::clamp(std::thread::hardware_concurrency(), 2u, 17u) - 1));
    }
    for (const RouterLog& l : logs_) {
        sessions_.push_back(std::make_unique<LogSession>(l.logPath, options));
        runs_.emplace_back();
        timers_.push_back(routerTimerInterval(QFileInfo(l.logPath).absolutePath()));
    }
    figures_.resize(logs_.size());
    // A run file is replaced by a rename, which ends a watch on the file: watch the folders.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &Fleet::checkRuns);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &Fleet::checkRuns);
    connect(&poll_, &QTimer::timeout, this, &Fleet::checkRuns);
    setPollInterval(5000);
}

Fleet::~Fleet() = default;

LogIndexes Fleet::indexes() const
{
    LogIndexes out;
    for (const auto& s : sessions_)
        out.push_back(s->indexPtr());
    return out;
}

void Fleet::setPollInterval(int ms)
{
    poll_.stop();
    if (ms > 0)
        poll_.start(ms);
}

void Fleet::watchRuns()
{
    QStringList folders, files;
    for (const RouterLog& l : logs_) {
        folders << QFileInfo(l.runPath).absolutePath();
        if (QFileInfo(l.runPath).isFile())
            files << l.runPath;
    }
    folders.removeDuplicates();
    for (const QString& f : folders + files) {
        if (!watcher_.directories().contains(f) && !watcher_.files().contains(f))
            watcher_.addPath(f);
    }
}

void Fleet::open()
{
    for (int r = 0; r < size(); ++r) {
        sessions_[std::size_t(r)]->open();
        runs_[std::size_t(r)] = readRunRecord(logs_[std::size_t(r)].runPath);
    }
    watchRuns();
}

bool Fleet::indexing(int router) const
{
    return sessions_[std::size_t(router)]->building();
}

void Fleet::checkRuns()
{
    watchRuns();
    for (int r = 0; r < size(); ++r) {
        RunRecord now = readRunRecord(logs_[std::size_t(r)].runPath);
        if (now == runs_[std::size_t(r)])
            continue;
        runs_[std::size_t(r)] = std::move(now);
        emit runChanged(r);
    }
}

qint64 Fleet::staleThreshold(int router) const
{
    if (threshold_ > 0)
        return threshold_;
    const std::optional<qint64>& timer = timers_[std::size_t(router)];
    return timer ? 2 * *timer : 7200;
}

RouterStatus Fleet::status(int router, const QDateTime& now) const
{
    RouterStatus s;
    s.router = router;
    s.name = logs_[std::size_t(router)].name;
    s.run = runs_[std::size_t(router)];
    const LogSession& session = *sessions_[std::size_t(router)];
    s.problem = session.problem();
    const quint32 clock = logClock(now);
    Figures& f = figures_[std::size_t(router)];
    if (f.index != &session.index() || f.lines != session.index().lineCount() || f.now != clock) {
        f = {&session.index(), session.index().lineCount(), clock,
             logFigures(session.index(), clock)};
    }
    s.figures = f.figures;
    const QFileInfo log(logs_[std::size_t(router)].logPath);
    if (log.exists())
        s.grown = log.lastModified();
    s.staleAfter = staleThreshold(router);
    s.stale = s.grown.isValid() && s.grown.secsTo(now) > s.staleAfter;
    s.trouble = troubleOf(s);
    return s;
}

std::vector<RouterStatus> Fleet::statuses(const QDateTime& now) const
{
    // The passes over the indexes that changed, on a few threads at once.
    const quint32 clock = logClock(now);
    std::vector<int> changed;
    for (int r = 0; r < size(); ++r) {
        const Figures& f = figures_[std::size_t(r)];
        const LineIndex& index = sessions_[std::size_t(r)]->index();
        if (f.index != &index || f.lines != index.lineCount() || f.now != clock)
            changed.push_back(r);
    }
    parallelFor(changed.size(), [&](std::size_t i) {
        const LineIndex& index = sessions_[std::size_t(changed[i])]->index();
        figures_[std::size_t(changed[i])] = {&index, index.lineCount(), clock,
                                             logFigures(index, clock)};
    });
    std::vector<RouterStatus> out;
    for (int r = 0; r < size(); ++r)
        out.push_back(status(r, now));
    std::stable_sort(out.begin(), out.end(), troubleBefore);
    return out;
}

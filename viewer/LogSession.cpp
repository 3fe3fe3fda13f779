// The session's life: open, index in pieces, watch, reload beside the old index, swap.
#include "viewer/LogSession.h"

#include "platform/Memory.h"
#include "viewer/Cp932Table.h"

#include <QFileInfo>

LogSession::LogSession(const QString& path, IndexOptions options, QObject* parent)
    : QObject(parent), path_(path), options_(options), index_(std::make_unique<LineIndex>())
{
    Cp932Table::prepare();
    connect(&poll_, &QTimer::timeout, this, &LogSession::checkFile);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &LogSession::checkFile);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &LogSession::checkFile);
    setPollInterval(1000);
}

LogSession::~LogSession()
{
    builder_.reset(); // joins the threads before the indexes go
}

void LogSession::setPollInterval(int ms)
{
    poll_.stop();
    if (ms > 0)
        poll_.start(ms);
}

void LogSession::setProblem(const QString& text)
{
    if (text == problem_)
        return;
    problem_ = text;
    emit problemChanged();
}

void LogSession::watchPath()
{
    // The folder too: a rename over the file ends a watch on the file itself.
    const QString folder = QFileInfo(path_).absolutePath();
    if (!watcher_.directories().contains(folder))
        watcher_.addPath(folder);
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (QFileInfo(path_).isFile())
        watcher_.addPath(path_);
}

void LogSession::open()
{
    QString error;
    std::shared_ptr<LogReader> reader = LogReader::open(path_, &error);
    watched_ = fileIdentity(path_);
    watchPath();
    if (!reader) {
        setProblem(error);
        return;
    }
    setProblem({});
    startBuild(std::move(reader), false);
}

void LogSession::startBuild(std::shared_ptr<LogReader> reader, bool reload)
{
    builder_.reset();
    const quint64 generation = ++generation_;
    reloading_ = reload;
    if (reload) {
        pendingReader_ = reader;
        pendingIndex_ = std::make_unique<LineIndex>();
    } else {
        reader_ = reader;
        index_ = std::make_unique<LineIndex>();
        newFrom_ = -1;
    }
    builder_ = std::make_unique<IndexBuilder>(
        reader, options_, [this, generation](IndexPiece&& piece, bool last, bool ok) {
            auto p = std::make_shared<IndexPiece>(std::move(piece));
            QMetaObject::invokeMethod(
                this, [this, generation, p, last, ok] { pieceReady(generation, p, last, ok); },
                Qt::QueuedConnection);
        });
    builder_->start();
}

void LogSession::pieceReady(quint64 generation, std::shared_ptr<IndexPiece> piece, bool last,
                            bool ok)
{
    if (generation != generation_)
        return; // a build that was given up
    if (!ok)
        setProblem(
            QStringLiteral("%1: reading stopped with an error; the lines before it are shown")
                .arg(path_));
    if (reloading_) {
        if (ok)
            pendingIndex_->append(std::move(*piece));
        if (last)
            finishReload();
        return;
    }
    const qint64 from = index_->lineCount();
    if (ok)
        index_->append(std::move(*piece));
    if (index_->lineCount() > from)
        emit linesAdded(from, index_->lineCount());
    if (last) {
        builder_.reset();
        anchor_ = followAnchor(*index_, *reader_);
        releaseFreeMemory();
        emit indexReady(false, 0);
    }
}

void LogSession::finishReload()
{
    builder_.reset();
    qint64 keep = 0;
    newFrom_ = -1;
    if (reader_) {
        const qint64 first = firstNewLine(anchor_, *pendingReader_);
        if (first >= 0 && first <= pendingIndex_->lineCount()) {
            keep = first;
            newFrom_ = first < pendingIndex_->lineCount() ? first : -1;
        }
    }
    // The old index lives until the listeners have moved to the new one.
    std::unique_ptr<LineIndex> old = std::move(index_);
    reader_ = std::move(pendingReader_);
    index_ = std::move(pendingIndex_);
    reloading_ = false;
    anchor_ = followAnchor(*index_, *reader_);
    old.reset();
    releaseFreeMemory();
    emit indexReady(true, keep);
}

void LogSession::checkFile()
{
    const FileIdentity now = fileIdentity(path_);
    if (now == watched_)
        return;
    watched_ = now;
    watchPath();
    QString error;
    std::shared_ptr<LogReader> reader = LogReader::open(path_, &error);
    if (!reader) {
        // The lines shown stay; the message says why nothing newer comes.
        setProblem(error);
        return;
    }
    setProblem({});
    startBuild(std::move(reader), reader_ != nullptr);
}

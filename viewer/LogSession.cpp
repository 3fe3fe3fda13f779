// The session's life: open, index in pieces, watch, reload beside the old index, swap.
#include "viewer/LogSession.h"

#include "platform/Memory.h"
#include "viewer/Cp932Table.h"

#include <QFileInfo>

LogSession::LogSession(const QString& path, IndexOptions options, QObject* parent)
    : QObject(parent), path_(path), options_(options), index_(std::make_shared<LineIndex>()),
      mailbox_(Mailbox::create())
{
    Cp932Table::prepare();
    connect(&poll_, &QTimer::timeout, this, &LogSession::checkFile);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &LogSession::checkFile);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &LogSession::checkFile);
    setPollInterval(1000);
}

LogSession::~LogSession()
{
    mailbox_->close();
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
    openFailed_ = !reader;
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
    IndexOptions options = options_;
    keptLines_ = 0;
    if (reload) {
        pendingReader_ = reader;
        pendingIndex_ = std::make_shared<LineIndex>();
        // A file that carries on from the one shown: its first lines keep their index, and only
        // what follows them is read.
        const qint64 first = qMin(firstNewLine(anchor_, *reader), index_->settledLines());
        if (first > 0 && first <= index_->lineCount()) {
            *pendingIndex_ = index_->firstLines(first);
            options.from = pendingIndex_->indexedEnd();
            keptLines_ = first;
        }
    } else {
        reader_ = reader;
        index_ = std::make_shared<LineIndex>();
        newFrom_ = -1;
        newCount_ = 0;
        emit indexReplaced();
    }
    lastBuildFrom_ = options.from;
    builder_ = std::make_unique<IndexBuilder>(
        reader, options, [this, generation](IndexPiece&& piece, bool last, bool ok) {
            auto p = std::make_shared<IndexPiece>(std::move(piece));
            mailbox_->post(
                [this, generation, p, last, ok] { pieceReady(generation, p, last, ok); });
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
            tr("%1: reading stopped with an error; the lines before it are shown").arg(path_));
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
    // The lines kept when the build began are the lines that stay the same.
    const qint64 keep = keptLines_;
    newFrom_ = keep > 0 && keep < pendingIndex_->lineCount() ? keep : -1;
    newCount_ =
        newFrom_ >= 0 ? qMax<qint64>(0, pendingIndex_->lineCount() - index_->lineCount()) : 0;
    // Searches and the list may still hold the old index; it goes when the last of them lets go.
    reader_ = std::move(pendingReader_);
    index_ = std::move(pendingIndex_);
    reloading_ = false;
    anchor_ = followAnchor(*index_, *reader_);
    releaseFreeMemory();
    emit indexReady(true, keep);
}

void LogSession::checkFile()
{
    const FileIdentity now = fileIdentity(path_);
    // A file that could not be opened is tried again at every look: a chmod or a fixed owner
    // changes no identity, and the file should show as soon as it can be read.
    const bool retry = now.exists && openFailed_ && !building();
    if (now == watched_ && !retry)
        return;
    watched_ = now;
    watchPath();
    QString error;
    std::shared_ptr<LogReader> reader = LogReader::open(path_, &error);
    openFailed_ = !reader;
    if (!reader) {
        // The lines shown stay; the message says why nothing newer comes.
        setProblem(error);
        return;
    }
    setProblem({});
    startBuild(std::move(reader), reader_ != nullptr);
}

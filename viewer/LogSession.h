// One log file as the viewer holds it: the reader, the index being built or built, and the watch
// on the path that reloads it when a fetch replaces it. No widgets; the window listens.
#pragma once

#include "platform/LogReader.h"
#include "viewer/Follow.h"
#include "viewer/IndexBuilder.h"
#include "viewer/LineIndex.h"
#include "viewer/Mailbox.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class LogSession : public QObject {
    Q_OBJECT
public:
    explicit LogSession(const QString& path, IndexOptions options = {}, QObject* parent = nullptr);
    ~LogSession() override;

    const QString& path() const { return path_; }
    // The index shown. Once whole it never changes: a reload builds a new one beside it, and
    // whoever holds the pointer (a search, the list) keeps the old one alive for as long as needed.
    const LineIndex& index() const { return *index_; }
    std::shared_ptr<const LineIndex> indexPtr() const { return index_; }
    std::shared_ptr<const LogReader> reader() const { return reader_; }
    // Why there is no file to show, or empty.
    const QString& problem() const { return problem_; }
    bool building() const { return builder_ != nullptr; }
    // Progress of the index being built (the first one, or a reload's).
    qint64 bytesDone() const { return builder_ ? builder_->bytesDone() : 0; }
    qint64 bytesTotal() const { return builder_ ? builder_->bytesTotal() : 0; }
    // Where the latest build began to read the file: 0, or the end of the lines a reload kept.
    qint64 lastBuildFrom() const { return lastBuildFrom_; }
    // The first line the latest fetch added, -1 when none is marked.
    qint64 newLinesFrom() const { return newFrom_; }
    // How many lines the latest fetch added, as the fetch counts them (the lines of the new file
    // less the lines of the old one it carries on from); 0 when none is marked.
    qint64 newLineCount() const { return newCount_; }

    // Opens the file and starts the index; problems come through problem() and changed().
    void open();
    // Looks at the path once: a new identity starts a reload. The timer calls it; tests too.
    void checkFile();
    // How often checkFile runs by itself; 0 stops it.
    void setPollInterval(int ms);

signals:
    // A new index took the place of the one shown, before any of its lines (a file opened anew).
    void indexReplaced();
    // Lines [from, to) joined the index of the file as first opened.
    void linesAdded(qint64 from, qint64 to);
    // The index is whole: after the first open, or (reload) after the file was replaced;
    // keepLines is how many lines at the start are the same lines as before (0: a new file).
    void indexReady(bool reload, qint64 keepLines);
    // problem() changed (the file is missing, a folder, unreadable; or it is back).
    void problemChanged();

private:
    void startBuild(std::shared_ptr<LogReader> reader, bool reload);
    void pieceReady(quint64 generation, std::shared_ptr<IndexPiece> piece, bool last, bool ok);
    void finishReload();
    void setProblem(const QString& text);
    void watchPath();

    QString path_;
    IndexOptions options_;
    std::shared_ptr<LogReader> reader_;
    std::shared_ptr<LineIndex> index_;
    // A reload builds beside the index shown and takes its place when whole.
    std::shared_ptr<LogReader> pendingReader_;
    std::shared_ptr<LineIndex> pendingIndex_;
    std::unique_ptr<IndexBuilder> builder_;
    bool reloading_ = false;
    qint64 lastBuildFrom_ = 0;
    qint64 keptLines_ = 0; // lines of the index shown that the reload keeps as they are
    quint64 generation_ = 0;
    FileIdentity watched_;
    FollowAnchor anchor_; // taken when an index became whole, while the file was that one
    qint64 newFrom_ = -1;
    qint64 newCount_ = 0;
    bool openFailed_ = false; // the last open found no readable file
    QString problem_;
    std::shared_ptr<Mailbox> mailbox_;
    QTimer poll_;
    QFileSystemWatcher watcher_;
};

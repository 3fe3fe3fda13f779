// Locked reading and atomic replacement of the log file, with the system's reasons in Japanese
// messages; the system's calls themselves are LogFileAccess's.
#include "logfile/LogFile.h"

#include "logfile/MergeNote.h"

#include "platform/Failure.h"
#include "platform/LogFileAccess.h"

namespace {

constexpr qsizetype writeBuffer = 1 << 16;

} // namespace

LogFile::LogFile(QString path)
    : path_(std::move(path)), access_(std::make_unique<LogFileAccess>(path_))
{}

LogFile::~LogFile() = default;

void LogFile::failRead()
{
    throw Failure(
        QStringLiteral("ログファイル「%1」を読み込めません: %2").arg(path_, access_->reason()));
}

void LogFile::failWrite(const QString& reason)
{
    access_->discardTemporary();
    throw Failure(QStringLiteral("ログファイル「%1」に書き込めません: %2").arg(path_, reason));
}

OldLogSource LogFile::open()
{
    using Opened = LogFileAccess::Opened;
    // A run that renamed its result over the file between our open and our lock leaves us
    // holding the old file; one more try reads what that run wrote.
    Opened opened = access_->open();
    if (opened == Opened::Replaced)
        opened = access_->open();
    switch (opened) {
    case Opened::Locked:
        break;
    case Opened::Replaced:
        throw Failure(QStringLiteral("ログファイル「%1」は読み込み中に他の実行に置き換えられました")
                          .arg(path_));
    case Opened::Busy:
        throw Failure(QStringLiteral("ログファイル「%1」は他の実行が使用中です: %2")
                          .arg(path_, access_->reason()));
    case Opened::Unreadable:
        failRead();
    case Opened::NotCreated:
        failWrite(access_->reason());
    }
    const qint64 size = access_->size();
    if (size < 0)
        failRead();
    return {size, [this](qint64 offset, char* data, qint64 length) {
                return read(offset, data, length);
            }};
}

qint64 LogFile::read(qint64 offset, char* data, qint64 length)
{
    const qint64 got = access_->read(offset, data, length);
    if (got < 0)
        failRead();
    return got;
}

std::optional<OldLogCount> LogFile::provenCount(const OldLogSource& source)
{
    FileStamp stamp;
    const QByteArray note = access_->note(stamp);
    if (note.isEmpty())
        return {};
    return ::provenCount(note, stamp, source);
}

void LogFile::beginWrite()
{
    if (!access_->createTemporary())
        failWrite(access_->reason());
}

void LogFile::write(QByteArrayView slice)
{
    if (buffer_.size() + slice.size() > writeBuffer)
        flushBuffer();
    if (slice.size() >= writeBuffer) {
        if (!access_->write(slice))
            failWrite(access_->reason());
    } else {
        buffer_.append(slice);
    }
}

void LogFile::flushBuffer()
{
    if (!buffer_.isEmpty() && !access_->write(buffer_))
        failWrite(access_->reason());
    buffer_.clear();
}

void LogFile::copyOld(qint64 offset, qint64 length)
{
    flushBuffer();
    if (!access_->copyRange(offset, length))
        failWrite(access_->reason());
}

void LogFile::commit(std::optional<qint64> lines)
{
    flushBuffer();
    // Bytes that may not be on the disk must not take the place of the old content.
    if (!access_->flush())
        failWrite(access_->reason());
    if (lines)
        keepNote(*lines);
    if (!access_->replace())
        failWrite(access_->reason());
    // Without this the rename itself may not survive a crash.
    if (!access_->syncFolder())
        throw Failure(QStringLiteral("ログファイル「%1」の書き込みを確定できません: %2")
                          .arg(path_, access_->reason()));
}

namespace {

struct TemporaryUnreadable {};

} // namespace

// Every line the merge writes ends in CR LF, so the new file is in joined form to its end.
void LogFile::keepNote(qint64 lines)
{
    MergeNote note;
    if (!access_->noteStamp(note.stamp, note.made))
        return;
    const OldLogSource written{note.stamp.size, [this](qint64 offset, char* data, qint64 length) {
                                   const qint64 got = access_->readTemporary(offset, data, length);
                                   if (got < 0)
                                       throw TemporaryUnreadable();
                                   return got;
                               }};
    try {
        const TailDigest tail = digestTail(written);
        note.tailBegin = tail.begin;
        note.tailDigest = tail.digest;
    } catch (const TemporaryUnreadable&) {
        return; // no note: the next merge reads
    }
    note.count = {lines, note.stamp.size};
    access_->keepNote(encodeNote(note));
}

QStringList LogFile::notes() const
{
    QStringList lines;
    for (const QString& note : access_->notes())
        lines << QStringLiteral("ログファイル「%1」: %2").arg(path_, note);
    return lines;
}

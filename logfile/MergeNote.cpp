// The merge's note: its text, and the proof that it still describes the file.
//
// What the note stands in for. Reading the old log gives two things that depend on every byte of
// it: the number of its lines (the anchor's index goes into the trace, the counts into the
// outcome) and how far its lines all end in CR LF (that part is copied as it stands, the rest is
// rewritten). Everything else the merge needs (the last ten lines, the anchor, the part it
// keeps) it reads from the end of the file every time, note or not; the kept bytes themselves
// are always copied from the file as it is, so they can never be stale. What a stale note could
// change is therefore only the anchor's index, the counts, and line ends inside the copied part
// that a reading would have rewritten: a note may be used only where the file cannot have
// changed since the merge that wrote it.
//
// The proof, and what each part of it rules out:
// - device and inode: the note was written on the new file before it took the old one's place,
//   so it describes that inode and no other. A copy (cp -a, rsync -X, a restored backup, an
//   editor that saves through a new file) is another inode, or carries no note.
// - size: any append, truncation or rewrite to another length.
// - modification time, to the nanosecond: every write of the bytes sets it. Before the note is
//   kept the merge waits until the system's clock is past the file's time (a tick at most), so a
//   write even right after the merge cannot leave the time as it was; file systems that round
//   times coarser than a microsecond, or that are not local, get no note.
// - status change time within 50 ms of the note (the rename comes a few system calls later):
//   the only way to write the bytes and keep the modification time is to set the time back
//   afterwards, and that sets the status change time to the moment it is done, which no program
//   can set back.
// - the digest of the last lines, which the merge reads anyway: the bytes the anchor search and
//   the kept part's end rest on, and a second look at the file's end.
// So an edit in the middle that keeps the size and the last lines is seen by its modification
// time, and one that also sets that time back is seen by its status change time. What remains
// unseen is an edit that sets the modification time back to the nanosecond within 50 ms after a
// merge put the file in place, or one made after setting the system's clock back (root): a
// program that means to hide its edit. Even then the merged bytes are the file's own bytes,
// copied as they stand: the result differs from a reading only in the anchor's index in the
// trace, the counts, and a lone CR or LF the hidden edit put into the kept part, which a reading
// would have written as CR LF. Anything else in doubt reads the file.
#include "logfile/MergeNote.h"

#include <QCryptographicHash>
#include <QList>

namespace {

constexpr char magic[] = "varnok-merge-1";
// The note is kept just before the rename into place, which sets the status change time again.
constexpr qint64 changedBefore = qint64(100) * 1000000; // the coarse clock lags the fine one
constexpr qint64 changedAfter = qint64(50) * 1000000;   // the rename, a few syscalls later

} // namespace

QByteArray encodeNote(const MergeNote& note)
{
    QList<QByteArray> fields{magic,
                             QByteArray::number(note.stamp.device),
                             QByteArray::number(note.stamp.inode),
                             QByteArray::number(note.stamp.size),
                             QByteArray::number(note.stamp.modified),
                             QByteArray::number(note.made),
                             QByteArray::number(note.count.lines),
                             QByteArray::number(note.count.joinedEnd),
                             QByteArray::number(note.tailBegin),
                             note.tailDigest.toHex()};
    return fields.join(' ');
}

std::optional<MergeNote> decodeNote(QByteArrayView text)
{
    const QList<QByteArray> fields = text.toByteArray().split(' ');
    if (fields.size() != 10 || fields[0] != magic)
        return {};
    bool ok[8] = {};
    MergeNote note;
    note.stamp.device = fields[1].toULongLong(&ok[0]);
    note.stamp.inode = fields[2].toULongLong(&ok[1]);
    note.stamp.size = fields[3].toLongLong(&ok[2]);
    note.stamp.modified = fields[4].toLongLong(&ok[3]);
    note.made = fields[5].toLongLong(&ok[4]);
    note.count.lines = fields[6].toLongLong(&ok[5]);
    note.count.joinedEnd = fields[7].toLongLong(&ok[6]);
    note.tailBegin = fields[8].toLongLong(&ok[7]);
    note.tailDigest = QByteArray::fromHex(fields[9]);
    for (bool good : ok)
        if (!good)
            return {};
    const qint64 size = note.stamp.size;
    if (size < 0 || note.count.lines < 0 || note.count.lines > size || note.count.joinedEnd < 0 ||
        note.count.joinedEnd > size || note.tailBegin < 0 || note.tailBegin > size ||
        note.tailDigest.size() != 32)
        return {};
    return note;
}

TailDigest digestTail(const OldLogSource& source)
{
    const OldLogTail tail = tailOfOldLog(source);
    TailDigest result{tail.count > 0 ? tail.lines[size_t(tail.count - 1)].begin : source.size, {}};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(qsizetype(64) << 10, Qt::Uninitialized);
    for (qint64 at = result.begin; at < source.size;) {
        const qint64 want = std::min<qint64>(buffer.size(), source.size - at);
        const qint64 got = source.read(at, buffer.data(), want);
        hash.addData(QByteArrayView(buffer.constData(), got));
        at += got;
        if (got < want)
            break;
    }
    result.digest = hash.result();
    return result;
}

std::optional<OldLogCount> provenCount(QByteArrayView text, const FileStamp& now,
                                       const OldLogSource& source)
{
    const std::optional<MergeNote> note = decodeNote(text);
    if (!note)
        return {};
    const FileStamp& then = note->stamp;
    if (now.device != then.device || now.inode != then.inode || now.size != then.size ||
        now.size != source.size || now.modified != then.modified ||
        now.changed < note->made - changedBefore || now.changed > note->made + changedAfter)
        return {};
    const TailDigest tail = digestTail(source);
    if (tail.begin != note->tailBegin || tail.digest != note->tailDigest)
        return {};
    return note->count;
}

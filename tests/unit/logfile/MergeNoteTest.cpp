// The note a merge keeps with the file: merges that use it against merges that read the whole
// file, on random logs edited between merges in every way that keeps or changes their size, and
// the note's claims against a reading of the file it describes.
#include "logfile/MergeNote.h"
#include "LogFileTesting.h"
#include "logfile/LogFile.h"
#include "logfile/MergeLog.h"

#include <QDir>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr char noteName[] = "user.varnok.merge";

QByteArray noteOn(const QString& path)
{
    QByteArray value(512, '\0');
    const ssize_t size = getxattr(QFile::encodeName(path), noteName, value.data(), value.size());
    return size > 0 ? value.first(size) : QByteArray();
}

// Whether a merge of path now would take the count from its note.
bool noteHolds(const QString& path)
{
    LogFile file(path);
    const OldLogSource source = file.open();
    return file.provenCount(source).has_value();
}

// The note as if the merge had been long ago: what an edit made later meets.
void ageNote(const QString& path)
{
    std::optional<MergeNote> note = decodeNote(noteOn(path));
    if (!note)
        return;
    note->made -= qint64(10) * 1000000000;
    const QByteArray value = encodeNote(*note);
    ASSERT_EQ(setxattr(QFile::encodeName(path), noteName, value.constData(), value.size(), 0), 0);
}

struct timespec modifiedOf(const QString& path)
{
    struct stat st {};
    stat(QFile::encodeName(path), &st);
    return st.st_mtim;
}

void setModified(const QString& path, const struct timespec& modified)
{
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path), times, 0), 0);
}

void writeAt(const QString& path, qint64 at, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.constData(), bytes.size(), at), bytes.size());
    close(fd);
}

class Random {
public:
    explicit Random(unsigned seed) : engine_(seed) {}
    int below(int n) { return n <= 0 ? 0 : int(engine_() % unsigned(n)); }
    // Letters, blanks and every kind of line end, mostly CR LF.
    QByteArray bytes(int n)
    {
        static const char pool[] = "ab: /0\r\n\r\n\r\n";
        QByteArray text;
        for (int k = 0; k < n; ++k)
            text += pool[below(sizeof pool - 1)];
        return text;
    }
    QByteArray lineEnd()
    {
        const int r = below(20);
        return r == 0 ? "\n" : r == 1 ? "\r" : "\r\n";
    }

private:
    std::mt19937 engine_;
};

// The router's log: dated lines, each its own; a fetch shows a stretch of it.
QByteArray routerLine(int n)
{
    return QStringLiteral("2026/12/%1 %2:%3:%4: event %5")
        .arg(1 + n / 3600 % 28, 2, 10, QChar('0'))
        .arg(n / 60 % 60, 2, 10, QChar('0'))
        .arg(n % 60, 2, 10, QChar('0'))
        .arg(n % 7, 2, 10, QChar('0'))
        .arg(n)
        .toLatin1();
}

QByteArray fetchText(Random& random, int& newest)
{
    QByteArray text = "RTA50i Rev.4.00.46" + random.lineEnd();
    const int from = std::max(0, newest - random.below(40));
    newest += random.below(30);
    if (random.below(8) == 0)
        newest += 100; // the router's log no longer reaches back to the file's end
    for (int n = from; n < newest; ++n)
        text += routerLine(n) + random.lineEnd();
    if (random.below(6) == 0)
        text += random.bytes(random.below(40));
    return text + "> ";
}

enum class Edit {
    None,
    Append,         // another program appends
    Truncate,       // shorter
    SameSizeMiddle, // bytes in the middle, the last lines kept: seen by the modification time
    SameSizeMiddleKeptTime, // the same, with the modification time set back afterwards
    SameSizeEnd,            // bytes among the last lines, the modification time set back
    CopiedWithNote,         // a copy that carries the note (cp -a), put in the file's place
    NoteRemoved,            // a copy without attributes
    NoteDamaged,
    Count
};

// The same edit of both files; the edited bytes are random, the place too.
void edit(Edit kind, const QString& a, const QString& b, Random& random)
{
    const qint64 size = QFileInfo(a).size();
    const auto both = [&](const std::function<void(const QString&)>& change) {
        change(a);
        change(b);
    };
    switch (kind) {
    case Edit::None:
    case Edit::Count:
        break;
    case Edit::Append: {
        const QByteArray more = random.bytes(1 + random.below(60));
        both([&](const QString& path) { writeAt(path, QFileInfo(path).size(), more); });
        break;
    }
    case Edit::Truncate: {
        const qint64 to = random.below(int(size));
        both([&](const QString& path) { ASSERT_EQ(truncate(QFile::encodeName(path), to), 0); });
        break;
    }
    case Edit::SameSizeMiddle:
    case Edit::SameSizeMiddleKeptTime:
    case Edit::SameSizeEnd: {
        if (size == 0)
            break;
        // The middle: before the last stretch the note's digest covers.
        const qint64 tail = decodeNote(noteOn(a)) ? decodeNote(noteOn(a))->tailBegin : size;
        const qint64 limit = kind == Edit::SameSizeEnd ? size : std::max<qint64>(1, tail);
        const qint64 at = kind == Edit::SameSizeEnd
                              ? std::min<qint64>(tail, size - 1) + random.below(int(size - tail))
                              : random.below(int(limit));
        const QByteArray bytes =
            random.bytes(int(std::min<qint64>(limit - at, 1 + random.below(8))));
        if (kind != Edit::SameSizeMiddle)
            ageNote(a);
        const struct timespec before = modifiedOf(a);
        both([&](const QString& path) { writeAt(path, at, bytes); });
        if (kind != Edit::SameSizeMiddle)
            setModified(a, before);
        break;
    }
    case Edit::CopiedWithNote: {
        const QByteArray note = noteOn(a);
        const struct timespec before = modifiedOf(a);
        writeBytes(a + ".copy", readBytes(a));
        if (!note.isEmpty())
            setxattr(QFile::encodeName(a + ".copy"), noteName, note.constData(), note.size(), 0);
        setModified(a + ".copy", before);
        ASSERT_TRUE(QFile::remove(a));
        ASSERT_TRUE(QFile::rename(a + ".copy", a));
        break;
    }
    case Edit::NoteRemoved:
        removexattr(QFile::encodeName(a), noteName);
        break;
    case Edit::NoteDamaged:
        setxattr(QFile::encodeName(a), noteName, "varnok-merge-1 1 2 3", 20, 0);
        break;
    }
}

class MergeNoteTest : public InTempDir {};

// Whatever happened to the file, the merge that trusts a proven note writes the same bytes and
// the same trace, and counts the same lines, as the merge that reads the whole file; a note,
// wherever one is kept, says what a reading of its file finds.
TEST_F(MergeNoteTest, UsingTheNoteChangesNothing)
{
    if (setxattr(".", "user.varnok.probe", "x", 1, 0) != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "no user attributes on this file system";
    int used = 0;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        QDir().mkpath(QString("a%1").arg(seed));
        QDir().mkpath(QString("b%1").arg(seed));
        const QString a = path(QString("a%1/Kelmora.txt").arg(seed));
        const QString b = path(QString("b%1/Kelmora.txt").arg(seed));
        Random random(seed);
        int newest = 0;
        for (int round = 0; round < 30; ++round) {
            const QByteArray text = fetchText(random, newest);
            SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round));
            if (QFileInfo::exists(a) && noteHolds(a))
                ++used;
            Trace withNote, reading;
            const MergeOutcome x = MergeLog(text, withNote, a, ReceivedLog::Whole, FileNote::Use);
            const MergeOutcome y = MergeLog(text, reading, b, ReceivedLog::Whole, FileNote::Ignore);
            ASSERT_EQ(readBytes(a), readBytes(b));
            ASSERT_EQ(withNote.text(), reading.text());
            ASSERT_EQ(x.oldLines, y.oldLines);
            ASSERT_EQ(x.resultLines, y.resultLines);
            const std::optional<MergeNote> note = decodeNote(noteOn(a));
            if (note) {
                const OldLogCount count = countOldLog(memorySource(readBytes(a)));
                EXPECT_EQ(note->count.lines, count.lines);
                EXPECT_EQ(note->count.joinedEnd, count.joinedEnd);
                EXPECT_EQ(note->stamp.size, QFileInfo(a).size());
            }
            const Edit kind = round % 3 == 0 ? Edit::None : Edit(random.below(int(Edit::Count)));
            edit(kind, a, b, random);
            if (kind != Edit::None && kind != Edit::Count && readBytes(a) != readBytes(b))
                FAIL() << "the edit did not change both files alike";
            // Every edit is one the note cannot survive.
            const bool edited = kind != Edit::None;
            EXPECT_TRUE(!edited || !noteHolds(a)) << "edit " << int(kind);
        }
    }
    // Most merges found the file as the merge before left it.
    EXPECT_GT(used, 8 * 30 / 4);
}

// A file as the merge left it proves its note; a merge that reads ignores it and still writes a
// new one.
TEST_F(MergeNoteTest, TheFileAsTheMergeLeftItProvesItsNote)
{
    Trace trace;
    MergeLog(routerLine(1) + "\r\n" + routerLine(2) + "\r\n> ", trace);
    if (noteOn("Kelmora.txt").isEmpty())
        GTEST_SKIP() << "no note kept on this file system";
    // A merge held up between its note and its rename (a busy machine) leaves a note that does
    // not prove, and the next merge reads: allowed, but not every time.
    bool holds = noteHolds("Kelmora.txt");
    for (int again = 0; again < 4 && !holds; ++again) {
        MergeLog(routerLine(1) + "\r\n" + routerLine(2) + "\r\n> ", trace);
        holds = noteHolds("Kelmora.txt");
    }
    EXPECT_TRUE(holds);
    MergeLog(routerLine(2) + "\r\n" + routerLine(3) + "\r\n> ", trace, "Kelmora.txt",
             ReceivedLog::Whole, FileNote::Ignore);
    const std::optional<MergeNote> note = decodeNote(noteOn("Kelmora.txt"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->count.lines, 4);
    EXPECT_EQ(note->count.joinedEnd, QFileInfo("Kelmora.txt").size());
}

} // namespace

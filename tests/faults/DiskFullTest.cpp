// A full disk at every size boundary, for the log file and the settings file: each rewrite runs
// in a private mount namespace on a tmpfs sized so that the new content just fits or just does
// not, and the file is afterwards byte for byte the old or the new content, with nothing beside.
#include "FaultTesting.h"

namespace {

constexpr qsizetype page = 4096;

qsizetype pagesOf(qsizetype bytes)
{
    return (bytes + page - 1) / page;
}

// tmpfs counts whole pages, so the free space is a number of pages and the boundaries are drawn
// by the size of the new content against it: one byte less, exactly, one byte more.
struct Room {
    const char* name;
    int freePages;
    qsizetype newSize;
    bool oldFile = true;
    bool inodeLeft = true;
};

const Room rooms[] = {
    {"nothing free", 0, 1000},
    {"a page free, one byte more than the new content", 1, page - 1},
    {"a page free, exactly the new content", 1, page},
    {"a page free, one byte short of the new content", 1, page + 1},
    {"two pages free, one byte more", 2, 2 * page - 1},
    {"two pages free, exactly", 2, 2 * page},
    {"two pages free, one byte short", 2, 2 * page + 1},
    {"the merge's write buffer free, one byte more", 16, 16 * page - 1},
    {"the merge's write buffer free, exactly", 16, 16 * page},
    {"the merge's write buffer free, one byte short", 16, 16 * page + 1},
    {"a MiB and a page free, one byte more", 257, 257 * page - 1},
    {"a MiB and a page free, exactly", 257, 257 * page},
    {"a MiB and a page free, one byte short", 257, 257 * page + 1},
    {"no old file, nothing free", 0, 1000, false},
    {"no old file, a page free", 1, 1000, false},
    {"room, but no inode left", 4, 1000, true, false},
    {"no old file and no inode left", 4, 1000, false, false},
};

// $1 mount options, $2 the file's name, then the helper's command line. A page-sized filler
// keeps the size from ever being 0, which tmpfs would take as no limit.
const char* const Script = R"(
mount -t tmpfs -o "$1" tmpfs disk || exit 90
head -c 4096 /dev/zero > disk/filler || exit 91
if [ -e old ]; then cp old "disk/$2" || exit 92; fi
stat -f -c '%a %d' disk > free
name=$2
shift 2
"$@" > output 2>&1
echo $? > status
cp "disk/$name" after 2>/dev/null
ls -A disk > listing
)";

class DiskFull : public ::testing::TestWithParam<const Subject*> {
protected:
    void SetUp() override
    {
        if (!privateMountsAllowed())
            GTEST_SKIP() << "unshare -rm is not permitted here";
    }
    void check(const Room& room);
};

void DiskFull::check(const Room& room)
{
    const Subject& subject = *GetParam();
    const qsizetype base = Work(subject, subject.before(0, room.oldFile)).rewritten().size();
    const Work work(subject, subject.before(room.newSize - base, room.oldFile));
    const QByteArray newContent = work.rewritten();
    if (room.oldFile || subject.newFilePads) {
        ASSERT_EQ(newContent.size(), room.newSize);
    }
    const std::optional<QByteArray> old = subject.before(room.newSize - base, room.oldFile).old;

    QString options =
        QStringLiteral("size=%1").arg((1 + pagesOf(old ? old->size() : 0) + room.freePages) * page);
    if (!room.inodeLeft)
        options += QStringLiteral(",nr_inodes=%1").arg(room.oldFile ? 3 : 2);
    const ProcessRun run = runProgram(
        QStringList{"unshare", "-rm", "sh", "-c", Script, "sh", options, subject.fileName} +
            work.command(),
        work.path(""));
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    const QList<QByteArray> free = readBytes(work.path("free")).trimmed().split(' ');
    ASSERT_EQ(free.value(0).toInt(), room.freePages) << "the tmpfs is not sized as planned";
    if (!room.inodeLeft) {
        ASSERT_EQ(free.value(1).toInt(), 0) << "the tmpfs has inodes left";
    }

    const bool wrote = room.inodeLeft && pagesOf(newContent.size()) <= room.freePages;
    const QByteArray status = readBytes(work.path("status")).trimmed();
    const QString output = QString::fromUtf8(readBytes(work.path("output"))).trimmed();
    if (&subject == &logSubject) {
        EXPECT_EQ(status, wrote ? "0" : "3");
        EXPECT_EQ(output, wrote ? QStringLiteral("merged")
                                : QStringLiteral("ログファイル「Kelmora.txt」に書き込めません: "
                                                 "No space left on device"));
    } else {
        EXPECT_EQ(status, "0");
        EXPECT_EQ(output, QString()); // a close says nothing about its settings
    }
    const QByteArray after = readBytes(work.path("after"));
    EXPECT_TRUE(after == (wrote ? newContent : old.value_or("<missing>")))
        << (wrote ? "not the new content: " : "not the old content: ") << after.size()
        << " bytes, the old content " << (old ? old->size() : -1) << ", the new "
        << newContent.size();
    QStringList expected{"filler"};
    if (wrote || old)
        expected << subject.fileName;
    QStringList listing = QString::fromUtf8(readBytes(work.path("listing"))).trimmed().split('\n');
    std::sort(expected.begin(), expected.end());
    std::sort(listing.begin(), listing.end());
    EXPECT_EQ(listing, expected) << "temporary files are left";
}

TEST_P(DiskFull, FileIsTheOldOrTheNewContentAtEveryBoundary)
{
    for (const Room& room : rooms) {
        SCOPED_TRACE(room.name);
        check(room);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DiskFull, ::testing::Values(&logSubject, &settingsSubject),
                         [](const auto& info) { return std::string(info.param->name); });

} // namespace

// The outcome file's address never holds a password, and its replacement keeps or sets the mode.
#include "shell/RunRecordFile.h"
#include "logfile/RunRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"

namespace {

TEST(RunRecordAddress, KeepsOnlyWhatCannotBeAPassword)
{
    const struct {
        const char* field;
        const char* recorded;
    } rows[] = {
        {"127.0.0.1", "127.0.0.1"},
        {" 192.168.0.1 ", "192.168.0.1"},
        {"ssh://admin@192.0.2.1", "ssh://admin@192.0.2.1"},
        {"SSH://admin@192.0.2.1:22", "ssh://admin@192.0.2.1"},
        {"ssh://admin@192.0.2.1:2222", "ssh://admin@192.0.2.1:2222"},
        {"ssh://admin@[::1]:2222", "ssh://admin@[::1]:2222"},
        {"ssh://admin:hunter2@192.0.2.1", "ssh://…@192.0.2.1"},
        {"ssh://admin:hun@ter2@192.0.2.1:2222", "ssh://…@192.0.2.1:2222"},
        {"admin:hunter2@192.0.2.1", "…@192.0.2.1"},
        {"router.example", "router.example"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(recordedAddress(QString::fromUtf8(row.field)), QString::fromUtf8(row.recorded))
            << row.field;
}

TEST(RunRecordAddress, AQuotedAddressInTheStatusLosesItsPassword)
{
    const QString field = QStringLiteral(" ssh://admin:hunter2@192.0.2.1");
    EXPECT_EQ(recordedStatus(QStringLiteral("アドレスが正しくありません: ") + field, field),
              QStringLiteral("アドレスが正しくありません: ssh://…@192.0.2.1"));
    EXPECT_EQ(recordedStatus(QStringLiteral("telnetが使用中です"), QStringLiteral("127.0.0.1")),
              QStringLiteral("telnetが使用中です"));
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

void writeWithMode(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

class RunRecordReplace : public ::testing::Test {
protected:
    QString record() const { return dir.path() + "/varnok-run.txt"; }
    QString ini() const { return dir.path() + "/varnok.ini"; }
    QTemporaryDir dir;
};

TEST_F(RunRecordReplace, ANewFileTakesTheSettingsFilesModeAnOldOneKeepsItsOwn)
{
    const struct {
        int settingsMode; // -1: no settings file
        int oldMode;      // -1: no outcome file yet
        mode_t expected;
    } rows[] = {
        {-1, -1, 0600}, {0600, -1, 0600}, {0640, -1, 0640}, {0600, 0644, 0644}, {0640, 0600, 0600},
    };
    RunRecord r;
    r.state = RunRecord::State::Read;
    r.status = QStringLiteral("ログ書き出し終了");
    r.result = RunRecord::Result::Ok;
    const QByteArray bytes = formatRunRecord(r);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.settingsMode << " " << row.oldMode);
        QFile::remove(ini());
        QFile::remove(record());
        if (row.settingsMode >= 0)
            writeWithMode(ini(), "[Setup]\r\n", mode_t(row.settingsMode));
        if (row.oldMode >= 0)
            writeWithMode(record(), "old", mode_t(row.oldMode));
        ASSERT_EQ(replaceRunRecord(record(), bytes, ini()), std::nullopt);
        EXPECT_EQ(readFileBytes(record()), bytes);
        EXPECT_EQ(modeOf(record()), row.expected);
        // Nothing of the replacement is left beside it.
        QStringList expected{"varnok-run.txt"};
        if (row.settingsMode >= 0)
            expected.prepend("varnok.ini");
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        expected.sort();
        EXPECT_EQ(files, expected);
    }
}

// Root's run on a user's settings (sudo varnok --settings /home/u/r/varnok.ini) makes the file
// that user's, as the settings file is, so the user's own runs go on replacing it; a file that
// is there already keeps its owner.
TEST_F(RunRecordReplace, ANewFileRootMakesIsTheSettingsFilesOwners)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the file to another user needs root";
    writeWithMode(ini(), "[Setup]\r\n", 0640);
    ASSERT_EQ(chown(QFile::encodeName(ini()).constData(), 65534, 65534), 0);
    ASSERT_EQ(replaceRunRecord(record(), "first", ini()), std::nullopt);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(record()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(65534));
    EXPECT_EQ(st.st_gid, gid_t(65534));
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));

    ASSERT_EQ(chown(QFile::encodeName(record()).constData(), 0, 0), 0);
    ASSERT_EQ(replaceRunRecord(record(), "second", ini()), std::nullopt);
    ASSERT_EQ(stat(QFile::encodeName(record()).constData(), &st), 0);
    EXPECT_EQ(readFileBytes(record()), "second");
    EXPECT_EQ(st.st_uid, uid_t(0));
}

TEST_F(RunRecordReplace, AFileThatCannotBeWrittenGivesTheReasonAndStaysWhole)
{
    const QString missing = dir.path() + "/gone/varnok-run.txt";
    const std::optional<QString> why = replaceRunRecord(missing, "x", ini());
    ASSERT_TRUE(why.has_value());
    EXPECT_FALSE(why->isEmpty());
    // A folder where the file should be: the name is taken by something that is not one.
    ASSERT_TRUE(QDir(dir.path()).mkdir("varnok-run.txt"));
    EXPECT_TRUE(replaceRunRecord(record(), "x", ini()).has_value());
    EXPECT_TRUE(QFileInfo(record()).isDir());
}

} // namespace

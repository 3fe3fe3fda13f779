// The run outcome file: the cases a reader meets (success, each failure, damage, other writers'
// keys and line ends) and the writer's form read back unchanged.
#include "logfile/RunRecord.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

using State = RunRecord::State;
using Result = RunRecord::Result;

const QByteArray Success =
    "[LastRun]\r\n"
    "Started=2026-12-21T05:00:00+09:00\r\n"
    "Ended=2026-12-21T05:00:03+09:00\r\n"
    "Address=ssh://admin@192.0.2.1\r\n"
    "Status=\xe3\x83\xad\xe3\x82\xb0\xe6\x9b\xb8\xe3\x81\x8d\xe5\x87\xba\xe3\x81\x97"
    "\xe7\xb5\x82\xe4\xba\x86\r\n"
    "Result=ok\r\n"
    "Merged=1\r\n"
    "LinesAdded=12\r\n"
    "Unattended=1\r\n"
    "ExitStatus=0\r\n";

struct Case {
    const char* what;
    QByteArray bytes;
    State state;
    Result result;
    qint64 linesAdded;
    const char* status;
};

QByteArray with(QByteArray text, const char* from, const char* to)
{
    return text.replace(from, to);
}

} // namespace

TEST(RunRecord, Cases)
{
    const Case cases[] = {
        {"success", Success, State::Read, Result::Ok, 12, "ログ書き出し終了"},
        {"a refused connection",
         "[LastRun]\r\nEnded=2026-12-21T05:00:01+09:00\r\nStatus=Asynchronous socket error "
         "10061\r\nResult=failed\r\nMerged=0\r\nLinesAdded=0\r\nUnattended=1\r\nExitStatus=1\r\n",
         State::Read, Result::Failed, 0, "Asynchronous socket error 10061"},
        {"a wrong password, run in the window",
         "[LastRun]\r\nStatus=パスワードが違います\r\nResult=failed\r\n", State::Read,
         Result::Failed, 0, "パスワードが違います"},
        {"no settings", "[LastRun]\nResult=failed\nExitStatus=66\nStatus=\n", State::Read,
         Result::Failed, 0, ""},
        {"LF line ends", with(Success, "\r\n", "\n"), State::Read, Result::Ok, 12,
         "ログ書き出し終了"},
        {"a BOM", "\xef\xbb\xbf" + Success, State::Read, Result::Ok, 12, "ログ書き出し終了"},
        {"unknown keys and sections",
         "[Other]\r\nResult=failed\r\n[LastRun]\r\nHost=x\r\nResult=ok\r\nFuture=1\r\n",
         State::Read, Result::Ok, 0, ""},
        {"keys in another case, blanks", "[lastrun]\r\n result = ok \r\n linesadded = 3\r\n",
         State::Read, Result::Ok, 3, ""},
        {"an equals sign in the status", "[LastRun]\r\nStatus=a=b\r\nResult=failed\r\n",
         State::Read, Result::Failed, 0, "a=b"},
        {"empty", "", State::Unreadable, Result::Failed, 0, ""},
        {"no section", "Result=ok\r\n", State::Unreadable, Result::Failed, 0, ""},
        {"cut before Result", Success.left(Success.indexOf("Result")), State::Unreadable,
         Result::Failed, 0, ""},
        {"not UTF-8", with(Success, "\xe3\x83\xad", "\x83\x8d"), State::Unreadable, Result::Failed,
         0, ""},
        {"a result of another kind", with(Success, "Result=ok", "Result=maybe"), State::Unreadable,
         Result::Failed, 0, ""},
        {"a bad time", with(Success, "2026-12-21T05:00:03", "yesterday"), State::Unreadable,
         Result::Failed, 0, ""},
        {"a count that is not one", with(Success, "LinesAdded=12", "LinesAdded=-4"),
         State::Unreadable, Result::Failed, 0, ""},
        {"binary", QByteArray(300, '\0'), State::Unreadable, Result::Failed, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunRecord r = parseRunRecord(c.bytes);
        EXPECT_EQ(r.state, c.state);
        if (c.state == State::Unreadable) {
            EXPECT_FALSE(r.problem.isEmpty());
            continue;
        }
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(r.linesAdded, c.linesAdded);
        EXPECT_EQ(r.status, QString::fromUtf8(c.status));
    }
}

TEST(RunRecord, ReadsEveryField)
{
    const RunRecord r = parseRunRecord(Success);
    EXPECT_EQ(r.started, QDateTime(QDate(2026, 12, 20), QTime(20, 0, 0), QTimeZone::utc()));
    EXPECT_EQ(r.ended.toUTC().time(), QTime(20, 0, 3));
    EXPECT_EQ(r.address, "ssh://admin@192.0.2.1");
    EXPECT_TRUE(r.merged);
    EXPECT_TRUE(r.unattended);
    ASSERT_TRUE(r.exitStatus.has_value());
    EXPECT_EQ(*r.exitStatus, 0);
    EXPECT_FALSE(r.failed());
    EXPECT_FALSE(parseRunRecord("[LastRun]\r\nResult=ok\r\n").exitStatus.has_value());
}

TEST(RunRecord, WritesTheFormAndReadsItBack)
{
    RunRecord r = parseRunRecord(Success);
    EXPECT_EQ(formatRunRecord(r), Success);
    // A window run: no exit status; a status with a line end stays on its line.
    RunRecord w;
    w.state = State::Read;
    w.started = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone(-5 * 3600));
    w.ended = w.started.addSecs(70);
    w.address = QStringLiteral("192.0.2.7");
    w.status = QStringLiteral("応答無し-60秒お待ちください");
    w.result = Result::Failed;
    const QByteArray text = formatRunRecord(w);
    EXPECT_TRUE(text.contains("Started=2026-01-02T03:04:05-05:00\r\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("ExitStatus"));
    EXPECT_EQ(parseRunRecord(text), w);
    w.status = QStringLiteral("two\r\nlines");
    EXPECT_EQ(parseRunRecord(formatRunRecord(w)).status, QStringLiteral("two  lines"));
}

TEST(RunRecord, MissingFileIsNoRun)
{
    QTemporaryDir dir;
    EXPECT_EQ(readRunRecord(dir.filePath(runRecordFileName())).state, State::NoRun);
    QFile f(dir.filePath(runRecordFileName()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Success);
    f.close();
    EXPECT_EQ(readRunRecord(f.fileName()).result, Result::Ok);
    // A folder where the file should be cannot be read.
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    QDir(dir.filePath(QStringLiteral("sub"))).mkdir(runRecordFileName());
    EXPECT_EQ(readRunRecord(dir.filePath(QStringLiteral("sub/") + runRecordFileName())).state,
              State::Unreadable);
}

// A disk that reports a lost write only at the sync: the rewrite must not be put in place, since
// after a crash it could hold anything; the old content stays and nothing is left beside it.
#include "FaultTesting.h"

namespace {

class SyncFailure : public ::testing::TestWithParam<const Subject*> {};

TEST_P(SyncFailure, OldContentStaysWhenTheNewOneCannotBeSynced)
{
    const Subject& subject = *GetParam();
    const Before before = subject.before(5000, true);
    const Work work(subject, before);
    work.restore();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", FAIL_DATA_SYNC);
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
    const QStringList command = work.command();
    process.start(command.first(), command.mid(1));
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString output = QString::fromUtf8(process.readAll()).trimmed();
    if (&subject == &logSubject) {
        EXPECT_EQ(process.exitCode(), 3);
        EXPECT_EQ(output, QStringLiteral(
                              "ログファイル「Kelmora.txt」に書き込めません: Input/output error"));
    } else {
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(output, QString());
    }
    EXPECT_TRUE(readBytes(work.target()) == *before.old) << "the old content is gone";
    EXPECT_EQ(entriesOf(work.disk()), QStringList{subject.fileName});
}

INSTANTIATE_TEST_SUITE_P(Files, SyncFailure, ::testing::Values(&logSubject, &settingsSubject),
                         [](const auto& info) { return std::string(info.param->name); });

} // namespace

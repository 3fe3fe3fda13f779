// The session and its searches while the file is replaced and cut under them: indexes handed to
// searches stay whole however the session moves on. Run under ThreadSanitizer as well.
#include "ViewerFiles.h"

#include "viewer/LogSession.h"
#include "viewer/Search.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdio>

#include "TestSupport.h"

namespace {

QByteArray logText(int lines, int salt)
{
    QByteArray out;
    for (int i = 0; i < lines; ++i)
        out += QStringLiteral("2026/12/%1 %2:%3:00: PP[0%4] PPPoE Connect %5\r\n")
                   .arg(1 + i / 1440 % 28, 2, 10, QLatin1Char('0'))
                   .arg(i / 60 % 24, 2, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg((i + salt) % 3)
                   .arg(i * 7 + salt)
                   .toLatin1();
    return out;
}

TEST(ViewerSessionStress, SearchesOutliveTheIndexesTheSessionLetsGo)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Kelmora.txt");
    const QByteArray whole = logText(20000, 0);
    writeFile(dir, "Kelmora.txt", whole);
    LogSession s(path, {4096, 1024, 3});
    s.setPollInterval(0);
    QSignalSpy ready(&s, &LogSession::indexReady);
    s.open();
    ASSERT_TRUE(runEventsUntil([&] { return ready.count() > 0; }, 20000));
    QString error;
    auto plain = LineMatcher::make({QStringLiteral("PP[01]"), false, true}, &error);
    auto regex = LineMatcher::make({QStringLiteral("Connect \\d*7$"), true, true}, &error);
    std::vector<std::shared_ptr<SearchRunner>> left; // given up, never waited for
    for (int round = 0; round < 24; ++round) {
        auto runner = SearchRunner::create(
            s.reader(), s.indexPtr(), round % 2 ? regex : plain, round % 5, [](SearchChunk&&) {},
            [](bool) {}, 1 << 12);
        runner->start(3);
        left.push_back(runner);
        if (round % 3 == 1)
            runner->cancel();
        const QString next = path + ".new";
        if (round % 2 == 0) {
            writeFile(dir, "Kelmora.txt.new", whole + logText(50 + round, round));
            ASSERT_TRUE(renameOver(next, path));
        } else {
            QFile f(path);
            ASSERT_TRUE(f.resize(whole.size() / (2 + round % 3)));
        }
        s.checkFile();
        runEventsFor(round % 4);
    }
    for (auto& r : left)
        r->wait();
    // The last file, indexed whole, searched to its end: the count of the reference.
    ready.clear();
    writeFile(dir, "Kelmora.txt.new", whole);
    ASSERT_TRUE(renameOver(path + ".new", path));
    s.checkFile();
    ASSERT_TRUE(runEventsUntil([&] { return ready.count() > 0 && !s.building(); }, 20000));
    const SearchResult r = searchAll(s.reader(), s.indexPtr(), plain, 3, 1 << 12);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.matches, whole.count("PP[01]"));
}

} // namespace

// The index and its kinds against the reference on random files, at every size of stretch and
// chunk that puts their boundaries somewhere awkward.
#include "ViewerFiles.h"

#include "platform/LogReader.h"
#include "viewer/IndexBuilder.h"
#include "viewer/LineIndex.h"

#include <gtest/gtest.h>

namespace {

struct Sizes {
    qint64 stretch;
    qint64 chunk;
    int threads;
};

// The lines of path from byte from on, appended to index.
LineIndex buildIndex(const QString& path, const Sizes& sizes, LineIndex index = {}, qint64 from = 0)
{
    QString error;
    auto reader = LogReader::open(path, &error);
    EXPECT_TRUE(reader) << error.toStdString();
    bool finished = false;
    {
        IndexBuilder builder(reader, {sizes.stretch, sizes.chunk, sizes.threads, from},
                             [&](IndexPiece&& piece, bool last, bool ok) {
                                 EXPECT_TRUE(ok);
                                 index.append(std::move(piece));
                                 finished = finished || last;
                             });
        builder.start();
        builder.wait();
    }
    EXPECT_TRUE(finished);
    return index;
}

void expectSame(const LineIndex& index, const QByteArray& text, const std::string& what)
{
    const std::vector<RefLine> ref = referenceLines(text);
    ASSERT_EQ(index.lineCount(), qint64(ref.size())) << what;
    qint64 perKind[KindTable::MaxKinds] = {};
    for (std::size_t i = 0; i < ref.size(); ++i) {
        const qint64 line = qint64(i);
        ASSERT_EQ(index.lineStart(line), ref[i].start) << what << " line " << i;
        ASSERT_EQ(index.lineNext(line), ref[i].next) << what << " line " << i;
        ASSERT_EQ(index.kinds().key(index.kind(line)), ref[i].key) << what << " line " << i;
        ASSERT_EQ(index.time(line), ref[i].time) << what << " line " << i;
        ASSERT_EQ(index.lineAt(ref[i].start), line) << what;
        ASSERT_EQ(index.lineAt(ref[i].next - 1), line) << what;
        ++perKind[index.kind(line)];
    }
    for (int k = 0; k < index.kinds().size(); ++k)
        EXPECT_EQ(index.kinds().count(quint16(k)), perKind[k]) << what << " kind " << k;
}

const Sizes sizeTable[] = {
    {1, 1, 1},   {2, 1, 3},    {7, 3, 4},       {64, 5, 2},
    {64, 64, 8}, {333, 17, 3}, {4096, 1000, 4}, {1 << 20, 1 << 16, 0},
};

TEST(ViewerIndex, RandomFilesMatchTheReference)
{
    QTemporaryDir dir;
#ifdef _WIN32
    const quint32 seeds = 3; // each build starts its threads, which is slow under wine
#else
    const quint32 seeds = 12;
#endif
    for (quint32 seed = 1; seed <= seeds; ++seed) {
        RandomLog log(seed);
        const QByteArray text = log.make(20 + int(seed * 13), seed % 2 == 0);
        const QString path = writeFile(dir, QStringLiteral("log%1.txt").arg(seed), text);
        for (const Sizes& s : sizeTable) {
            const std::string what = "seed " + std::to_string(seed) + " stretch " +
                                     std::to_string(s.stretch) + " chunk " +
                                     std::to_string(s.chunk);
            expectSame(buildIndex(path, s), text, what);
        }
    }
}

TEST(ViewerIndex, EdgeFiles)
{
    QTemporaryDir dir;
    const QByteArray bigLine = "2026/12/01 10:00:00: PP[01] " + QByteArray(5 << 20, 'x');
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"empty", {}},
        {"only CR LF", "\r\n"},
        {"only LF CR", "\n\r"},
        {"no final line end", "2026/12/01 10:00:00: PP[01] PPPoE Connect\r\n> "},
        {"CR LF at every boundary", QByteArray("a\r\nb\r\n").repeated(50)},
        {"lone CRs", "a\rb\r\rc"},
        {"a 5 MB line", "> \r\n" + bigLine + "\r\n> "},
        {"a 5 MB line, no end", bigLine},
    };
    for (const auto& c : cases) {
        const QString path = writeFile(dir, QString::fromLatin1(c.name), c.text);
        for (const Sizes& s :
             {Sizes{3, 2, 2}, Sizes{1 << 20, 4096, 3}, Sizes{4 << 20, 1 << 20, 0}}) {
            if (c.text.size() > 100000 && s.stretch < 4096)
                continue; // a stretch per byte of 5 MB proves nothing more
            expectSame(buildIndex(path, s), c.text, c.name);
        }
    }
}

// A file that grew: the index of its old part, cut at a line, and a build of the rest from
// there give the index of the whole, whatever the cut and wherever the stretches fall.
TEST(ViewerIndex, GrownFileFromACutMatchesTheWhole)
{
    QTemporaryDir dir;
    for (quint32 seed = 1; seed <= 12; ++seed) {
        RandomLog log(seed);
        const QByteArray whole = log.make(30 + int(seed * 11), seed % 2 == 0);
        const QString path = writeFile(dir, QStringLiteral("whole%1").arg(seed), whole);
        // The old file ends anywhere: inside a line, between the CR and LF of a line end...
        qint64 oldSize = log.below(quint32(whole.size() + 1));
        if (seed % 3 == 0 && whole.indexOf("\r\n") > 0)
            oldSize =
                whole.indexOf("\r\n", oldSize) >= 0 ? whole.indexOf("\r\n", oldSize) + 1 : oldSize;
        const QByteArray old = whole.first(oldSize);
        const Sizes sizes = sizeTable[seed % std::size(sizeTable)];
        const LineIndex before =
            buildIndex(writeFile(dir, QStringLiteral("old%1").arg(seed), old), sizes);
        // ...and only lines followed by a line end are sure to stay as they were.
        const bool ended = !old.isEmpty() && (old.endsWith('\r') || old.endsWith('\n'));
        const qint64 sure = before.lineCount() - (ended || old.isEmpty() ? 0 : 1);
        ASSERT_EQ(before.settledLines(), sure) << "seed " << seed;
        for (qint64 n : {qint64(0), sure / 2, sure - 1, sure}) {
            if (n < 0)
                continue;
            const std::string what = "seed " + std::to_string(seed) + " old size " +
                                     std::to_string(oldSize) + " kept " + std::to_string(n);
            const LineIndex kept = before.firstLines(n);
            ASSERT_EQ(kept.lineCount(), n) << what;
            const Sizes rest = sizeTable[(seed + std::size_t(n)) % std::size(sizeTable)];
            expectSame(buildIndex(path, rest, kept, kept.indexedEnd()), whole, what);
        }
        expectSame(before, old, "the old index, after its copies"); // shared, never changed
    }
}

TEST(ViewerIndex, CopiesOfFirstLinesKeepTheirOwnCounts)
{
    QTemporaryDir dir;
    RandomLog log(77);
    const QByteArray text = log.make(400, true);
    const LineIndex index = buildIndex(writeFile(dir, "log", text), {512, 100, 3});
    const std::vector<RefLine> ref = referenceLines(text);
    for (qint64 n : {qint64(0), qint64(1), qint64(63), qint64(64), qint64(65), qint64(399),
                     qint64(400), qint64(1000)}) {
        const LineIndex kept = index.firstLines(n);
        const qint64 lines = qMin<qint64>(n, qint64(ref.size()));
        ASSERT_EQ(kept.lineCount(), lines);
        EXPECT_EQ(kept.settledLines(), lines);
        EXPECT_EQ(kept.indexedEnd(), lines < qint64(ref.size()) ? ref[lines].start : text.size());
        qint64 total = 0;
        for (int k = 0; k < kept.kinds().size(); ++k)
            total += kept.kinds().count(quint16(k));
        EXPECT_EQ(total, lines) << n;
        const QByteArray part = text.first(kept.indexedEnd());
        expectSame(kept, part, "first " + std::to_string(n));
    }
}

// A file of line ends alone: the index takes less than the file.
TEST(ViewerIndex, LineEndsAloneTakeLessThanTheirBytes)
{
    QTemporaryDir dir;
    for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        const QByteArray text = end.repeated(1 << 20);
        const LineIndex index = buildIndex(writeFile(dir, "ends", text), {1 << 20, 1 << 18, 2});
        ASSERT_EQ(index.lineCount(), 1 << 20);
        EXPECT_LT(index.heapBytes(), std::size_t(text.size()) / 2) << end.toHex().toStdString();
        EXPECT_EQ(index.lineStart((1 << 20) - 1), text.size() - end.size());
    }
}

// The index reuses the kind of a line like one before it; each pair differs just where that
// must not, or may, give the same kind.
TEST(ViewerIndex, LinesLikeOnesBeforeGetTheirOwnKinds)
{
    const char* const pairs[][2] = {
        {"IN(1011) filter", "IN(10112) filter"},              // a longer run
        {"LAN2[in][100231] TCP 1", "LAN2[in][1a0231] TCP 1"}, // a letter inside a run
        {"LAN2[in][100231] TCP 1", "LAN2[in][999999] TCP 1"}, // the same kind
        {"PP[01] PPPoE Connect", "PP[02] PPPoE Connect"},     // a short run is kept
        {"abc", "abc def"},                                   // the first ended at its decision
        {"abc 12", "abc 13"},
        {"123", "abc"},
        {"fe80::1 x", "fe80::g x"},
        {"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffff",
         "aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee gggg"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa1234",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa12345"},
        {"x\x83", "x\x83\x8D"}, // a lead byte at the end of the line
        {"\x83\x8D\x83\x4F 1", "\x83\x8D\x83\x4E 1"},
    };
    QByteArray text;
    for (const auto& pair : pairs) {
        for (const char* separator : {": ", " ", ":"}) {
            for (int i : {0, 1, 0, 1})
                text += "2026/12/01 10:00:00" + QByteArray(separator) + pair[i] + "\r\n";
        }
    }
    QTemporaryDir dir;
    expectSame(buildIndex(writeFile(dir, "pairs", text), {1 << 20, 1 << 16, 1}), text, "pairs");
}

TEST(ViewerIndex, KindsOfAFetchedLog)
{
    QTemporaryDir dir;
    const QByteArray text = "\r\n"
                            "2026/12/01 10:00:01: LAN2 Rejected at IN(1011) filter TCP "
                            "203.0.113.7:4431 > 198.51.100.2:445\r\n"
                            "2026/12/01 10:00:02: LAN2 Rejected at IN(1011) filter TCP "
                            "203.0.113.8:4432 > 198.51.100.2:139\r\n"
                            "2026/12/01 11:00:03: PP[01] PPPoE Connect\r\n"
                            "========================================\r\n"
                            "> \r\n";
    const LineIndex index = buildIndex(writeFile(dir, "log", text), {1 << 20, 1 << 16, 1});
    ASSERT_EQ(index.lineCount(), 6);
    EXPECT_EQ(index.kind(0), KindTable::Undated);
    EXPECT_EQ(index.kind(1), index.kind(2));
    EXPECT_EQ(index.kinds().count(index.kind(1)), 2);
    EXPECT_EQ(index.kind(4), KindTable::Separator);
    EXPECT_EQ(index.kind(5), KindTable::Undated);
    EXPECT_EQ(index.kinds().name(index.kind(3)), QStringLiteral("PP[01] PPPoE Connect"));
    EXPECT_EQ(index.time(3) - index.time(1), 3602u);
}

} // namespace

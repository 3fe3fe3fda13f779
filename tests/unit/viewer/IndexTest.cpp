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

LineIndex buildIndex(const QString& path, const Sizes& sizes)
{
    QString error;
    auto reader = LogReader::open(path, &error);
    EXPECT_TRUE(reader) << error.toStdString();
    LineIndex index;
    bool finished = false;
    {
        IndexBuilder builder(reader, {sizes.stretch, sizes.chunk, sizes.threads},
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

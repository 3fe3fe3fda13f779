// The timeline's numbers: equal time in every column at every width, every dated line counted
// once, a few wrong dates kept out of the span but counted and reachable, and the kinds in order
// of their counts.
#include "viewer/Timeline.h"
#include "viewer/LineIndex.h"
#include "viewer/LineKind.h"
#include "viewer/RowMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

quint32 at(const char* stamp)
{
    return LineKind::stampTime(QByteArray(stamp));
}

// An index of lines given by time (0: undated) and kind key, ten bytes a line.
class Lines {
public:
    void add(quint32 time, const QByteArray& key = "PP[01] PPPoE Connect")
    {
        auto it = std::find(keys_.begin(), keys_.end(), key);
        const auto k = it - keys_.begin();
        if (it == keys_.end())
            keys_.push_back(key);
        starts_.push_back(quint32(starts_.size() * 10));
        times_.push_back(time);
        kinds_.push_back(quint16(k));
    }
    LineIndex index()
    {
        LineIndex index;
        index.append(packPiece(0, qint64(starts_.size()) * 10, starts_, times_, kinds_, keys_));
        return index;
    }

private:
    std::vector<quint32> starts_, times_;
    std::vector<quint16> kinds_;
    std::vector<QByteArray> keys_;
};

std::vector<bool> everyKind(const LineIndex& index)
{
    return std::vector<bool>(std::size_t(index.kinds().size()), true);
}

qint64 inBins(const Timeline& t)
{
    qint64 n = 0;
    for (int b = 0; b < t.bins; ++b)
        n += t.total(b);
    return n;
}

Timeline build(const LineIndex& index, int columns, TimeSpan span = {}, int edge = 0)
{
    return buildTimeline(index, everyKind(index), {columns, edge, span});
}

TEST(ViewerTimeline, EveryColumnHoldsTheSameTimeAtEveryWidth)
{
    // A line a minute for three days and a bit: every whole column then holds its seconds' worth
    // of lines, give or take one, and none twice as many (the comb of columns holding two bins).
    Lines lines;
    const quint32 from = at("2026/12/01 00:00:00");
    const int count = 3 * 1440 + 517;
    for (int i = 0; i < count; ++i)
        lines.add(from + quint32(i) * 60, i % 3 ? "PP[01] PPPoE Connect" : "LAN2 Rejected at");
    const LineIndex index = lines.index();
    for (int columns : {300, 800, 1149, 1151, 2400}) {
        SCOPED_TRACE(columns);
        const Timeline t = build(index, columns);
        ASSERT_GT(t.bins, 0);
        EXPECT_LE(t.bins, columns);
        EXPECT_GE(t.end(), qint64(from) + (count - 1) * 60 + 1);
        EXPECT_LT(t.end() - t.binSeconds, qint64(from) + (count - 1) * 60 + 1); // no spare bin
        EXPECT_EQ(t.dated, count);
        EXPECT_EQ(inBins(t), count);
        EXPECT_EQ(t.before.lines + t.after.lines, 0);
        const quint32 fewest = t.binSeconds / 60, most = (t.binSeconds + 59) / 60;
        for (int b = 0; b + 1 < t.bins; ++b) {
            EXPECT_GE(t.total(b), fewest) << b;
            EXPECT_LE(t.total(b), most) << b;
        }
        EXPECT_EQ(t.tallest, most);
        EXPECT_EQ(t.stacked.size(), 2u);
    }
}

TEST(ViewerTimeline, AFewWrongDatesStayOutsideButAreCountedAndReachable)
{
    Lines lines;
    const quint32 from = at("2026/12/01 00:00:00");
    lines.add(0, LineKind::undatedKey());
    for (int i = 0; i < 2000; ++i) {
        if (i == 700) // the router's clock reset before the time server answered
            for (int s = 0; s < 6; ++s)
                lines.add(at("2000/01/01 00:00:00") + quint32(s) * 5, "Restart");
        if (i == 1500)
            lines.add(at("2037/06/01 12:00:00"));
        lines.add(from + quint32(i) * 97);
    }
    lines.add(at("2038/01/01 00:00:00"));
    const LineIndex index = lines.index();
    const Timeline t = build(index, 1000, {}, 14);
    EXPECT_EQ(t.start, from);
    EXPECT_GT(t.end(), qint64(from) + 1999 * 97);
    EXPECT_LE(t.end() - t.binSeconds, qint64(from) + 1999 * 97);
    EXPECT_EQ(t.leftEdge, 14);
    EXPECT_EQ(t.rightEdge, 14);
    EXPECT_LE(t.bins, 1000 - 28);
    EXPECT_EQ(t.before.lines, 6);
    EXPECT_EQ(t.before.firstLine, 701);
    EXPECT_EQ(t.before.earliest, at("2000/01/01 00:00:00"));
    EXPECT_EQ(t.before.latest, at("2000/01/01 00:00:25"));
    EXPECT_EQ(t.after.lines, 2);
    EXPECT_EQ(t.after.firstLine, 1507);
    EXPECT_EQ(t.after.latest, at("2038/01/01 00:00:00"));
    EXPECT_EQ(t.dated, 2008);
    EXPECT_EQ(inBins(t) + t.before.lines + t.after.lines, t.dated);

    // A time reaches the lines dated nearest after it, wherever they are in the file.
    EXPECT_EQ(lineAtTime(index, at("2000/01/01 00:00:00")), 701);
    EXPECT_EQ(lineAtTime(index, at("2000/01/01 00:00:06")), 703);
    EXPECT_EQ(lineAtTime(index, from), 1);
    EXPECT_EQ(lineAtTime(index, from + 98), 3);
    EXPECT_EQ(lineAtTime(index, at("2030/01/01 00:00:00")), 1507);
    EXPECT_EQ(lineAtTime(index, at("2038/01/01 00:00:01")), -1);

    // A span chosen around them shows them in its bars.
    const Timeline old = build(index, 1000, {at("1999/12/31 00:00:00"), at("2000/01/02 00:00:00")});
    EXPECT_TRUE(old.chosen);
    EXPECT_EQ(old.leftEdge + old.rightEdge, 0);
    EXPECT_EQ(inBins(old), 6);
    EXPECT_EQ(old.firstLine[std::size_t(old.binOf(at("2000/01/01 00:00:00")))], 701);
}

TEST(ViewerTimeline, DatesCloseToTheBulkAreKept)
{
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int>> days; // a day and its lines
        bool outside;
    };
    const Case cases[] = {
        {"a quiet day before the busy one", {{"2026/11/30", 5}, {"2026/12/01", 500}}, false},
        {"a few lines days before hours of them", {{"2026/11/20", 5}, {"2026/12/01", 500}}, true},
        {"one early line, a year before", {{"2025/12/01", 1}, {"2026/12/01", 500}}, true},
        {"a tenth of the lines at 2000/01/01",
         {{"2000/01/01", 60}, {"2026/12/01", 300}, {"2026/12/03", 300}},
         true},
        {"two halves a month apart", {{"2026/10/01", 300}, {"2026/11/01", 300}}, false},
        {"a month of lines, then a few a week on", {{"2026/11/01", 300}, {"2026/12/08", 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lines lines;
        for (const auto& [day, n] : c.days)
            for (int i = 0; i < n; ++i)
                lines.add(at((QByteArray(day) + " 08:00:00").constData()) + quint32(i) * 60);
        if (QByteArray(c.what).startsWith("a month")) // every day of November
            for (int d = 2; d <= 30; ++d)
                lines.add(at("2026/11/01 12:00:00") + quint32(d - 1) * 86400);
        const LineIndex index = lines.index();
        const Timeline t = build(index, 800);
        EXPECT_EQ(t.before.lines + t.after.lines > 0, c.outside);
        EXPECT_EQ(inBins(t) + t.before.lines + t.after.lines, t.dated);
    }
}

TEST(ViewerTimeline, HiddenKindsAndUndatedLinesAreNotCounted)
{
    Lines lines;
    const quint32 from = at("2026/12/01 10:00:00");
    for (int i = 0; i < 100; ++i) {
        lines.add(from + quint32(i) * 60, i % 4 ? "B" : "A");
        lines.add(0, LineKind::undatedKey());
    }
    const LineIndex index = lines.index();
    std::vector<bool> shown = everyKind(index);
    shown[index.kind(0)] = false; // no A
    const Timeline t = buildTimeline(index, shown, {100, 0, {}});
    EXPECT_EQ(t.dated, 75);
    EXPECT_EQ(inBins(t), 75);
    ASSERT_EQ(t.stacked.size(), 1u);
    EXPECT_EQ(t.stacked[0], index.kind(2));
    EXPECT_EQ(build(lines.index(), 100).dated, 100);
    EXPECT_EQ(build(Lines().index(), 100).bins, 0);
}

TEST(ViewerTimeline, KindsInOrderOfTheirCounts)
{
    Lines lines;
    const QByteArray keys[] = {"K1", "K2", "K3", "K4"};
    const int counts[] = {3, 9, 3, 5}; // K1 and K3 tie: the one seen first comes first
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < counts[k]; ++i)
            lines.add(at("2026/12/01 10:00:00") + quint32(i), keys[k]);
    lines.add(0, LineKind::undatedKey());
    const LineIndex index = lines.index();
    std::vector<QByteArray> order;
    for (quint16 id : kindsByCount(index.kinds()))
        order.push_back(index.kinds().key(id));
    EXPECT_EQ(order, (std::vector<QByteArray>{"K2", "K4", "K1", "K3"}));

    // More kinds than colours: the first StackedKinds are drawn alone, the rest together.
    Lines many;
    for (int k = 0; k < StackedKinds + 5; ++k)
        for (int i = 0; i <= k; ++i)
            many.add(at("2026/12/01 10:00:00") + quint32(i), "K" + QByteArray::number(k));
    const LineIndex big = many.index();
    const Timeline t = build(big, 50);
    ASSERT_EQ(int(t.stacked.size()), StackedKinds);
    EXPECT_EQ(big.kinds().key(t.stacked[0]), "K24");
    qint64 rest = 0;
    for (int b = 0; b < t.bins; ++b)
        rest += t.count(b, StackedKinds);
    EXPECT_EQ(rest, 1 + 2 + 3 + 4 + 5);
}

TEST(ViewerTimeline, AnyDatesAtAnyWidthAreEachCountedOnce)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        Lines lines;
        const int n = int(rng() % 300);
        for (int i = 0; i < n; ++i) {
            const quint32 pick = rng() % 4;
            lines.add(pick == 0   ? 0
                      : pick == 1 ? 1 + rng() % 100
                      : pick == 2 ? 0xFFFFFFFFu - rng() % 100
                                  : 1 + rng(),
                      "K" + QByteArray::number(rng() % 30));
        }
        const LineIndex index = lines.index();
        const int columns = 1 + int(rng() % 3000);
        const TimeSpan span =
            rng() % 3 ? TimeSpan{} : TimeSpan{quint32(1 + rng() % 1000), 0xFFFFFFFFu};
        const Timeline t = build(index, columns, span, int(rng() % 20));
        SCOPED_TRACE(round);
        EXPECT_LE(t.bins + t.leftEdge + t.rightEdge,
                  std::max(columns, 1 + t.leftEdge + t.rightEdge));
        EXPECT_GE(t.binSeconds, 1u);
        EXPECT_EQ(inBins(t) + t.before.lines + t.after.lines, t.dated);
        qint64 dated = 0;
        index.forEachLine(0, index.lineCount(),
                          [&](qint64, quint16, quint32 time) { dated += time != 0; });
        EXPECT_EQ(t.dated, t.bins ? dated : 0);
    }
}

TEST(ViewerRows, ASpanOfTimeKeepsOnlyTheLinesDatedInIt)
{
    Lines lines;
    const quint32 from = at("2026/12/01 10:00:00");
    for (int i = 0; i < 10; ++i) {
        lines.add(from + quint32(i) * 3600);
        lines.add(0, LineKind::undatedKey());
    }
    const LineIndex index = lines.index();
    const TimeSpan span{from + 2 * 3600, from + 4 * 3600};
    const RowMap rows = RowMap::filtered(index, everyKind(index), nullptr, span);
    ASSERT_EQ(rows.rowCount(), 3);
    EXPECT_EQ(rows.lineOf(0), 4);
    EXPECT_EQ(rows.lineOf(2), 8);
    const std::vector<quint32> matching{0, 4, 5, 6, 12};
    EXPECT_EQ(RowMap::filtered(index, everyKind(index), &matching, span).rowCount(), 2);
    EXPECT_TRUE(RowMap::filtered(index, everyKind(index), nullptr).isAll());
}

} // namespace

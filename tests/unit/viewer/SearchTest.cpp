// Search against a simple reference: every line alone, every character start tried in turn.
#include "ViewerFiles.h"

#include "platform/Cp932.h"
#include "viewer/Cp932Table.h"
#include "viewer/IndexBuilder.h"
#include "viewer/Search.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct Found {
    std::vector<quint32> lines;
    qint64 matches = 0;
};

// The reference: decoded text for expressions; for plain text the bytes character by character,
// the letters a to z folded when case does not count.
Found reference(const QByteArray& text, const SearchQuery& q)
{
    Cp932Table::prepare();
    Found f;
    const std::vector<RefLine> lines = referenceLines(text);
    const QByteArray pattern = Cp932::fromUnicode(q.text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QByteArray& l = lines[i].content;
        int n = 0;
        if (q.regex) {
            QRegularExpression re(q.text, q.caseSensitive
                                              ? QRegularExpression::NoPatternOption
                                              : QRegularExpression::CaseInsensitiveOption);
            for (auto it = re.globalMatch(Cp932Table::decode(l)); it.hasNext(); it.next())
                ++n;
        } else {
            const auto* p = reinterpret_cast<const uchar*>(l.constData());
            const auto* end = p + l.size();
            while (p < end) {
                bool same = p + pattern.size() <= end;
                const auto* a = p;
                const auto* b = reinterpret_cast<const uchar*>(pattern.constData());
                const auto* bEnd = b + pattern.size();
                while (same && b < bEnd) {
                    char16_t x, y;
                    const int la = Cp932Table::unitAt(a, end, &x);
                    const int lb = Cp932Table::unitAt(b, bEnd, &y);
                    same = la == lb && (la == 2 ? a[0] == b[0] && a[1] == b[1]
                                                : (q.caseSensitive ? a[0] == b[0]
                                                                   : Cp932::asciiUpper(a[0]) ==
                                                                         Cp932::asciiUpper(b[0])));
                    a += la;
                    b += lb;
                }
                if (same) {
                    ++n;
                    p += pattern.size();
                } else {
                    char16_t ch;
                    p += Cp932Table::unitAt(p, end, &ch);
                }
            }
        }
        if (n) {
            f.lines.push_back(quint32(i));
            f.matches += n;
        }
    }
    return f;
}

// A file with its index, built once for all the queries run on it.
struct Indexed {
    explicit Indexed(const QString& path, IndexOptions sizes = {333, 100, 2})
    {
        QString error;
        reader = LogReader::open(path, &error);
        IndexBuilder b(reader, sizes,
                       [&](IndexPiece&& p, bool, bool) { index->append(std::move(p)); });
        b.start();
        b.wait();
    }
    std::shared_ptr<LogReader> reader;
    std::shared_ptr<LineIndex> index = std::make_shared<LineIndex>();
};

Found search(const Indexed& file, const SearchQuery& q, qint64 unitBytes, int threads)
{
    QString error;
    auto matcher = LineMatcher::make(q, &error);
    EXPECT_TRUE(matcher) << error.toStdString();
    const SearchResult r = searchAll(file.reader, file.index, matcher, threads, unitBytes);
    EXPECT_TRUE(r.complete);
    return {r.lines, r.matches};
}

Found search(const QString& path, const SearchQuery& q, qint64 unitBytes, int threads)
{
    return search(Indexed(path), q, unitBytes, threads);
}

TEST(ViewerSearch, RandomFilesMatchTheReference)
{
    QTemporaryDir dir;
    const struct {
        const char* text;
        bool regex, caseSensitive;
    } queries[] = {
        {"PPPoE", false, true},       {"pppoe", false, false}, {"pppoe", false, true},
        {"@", false, true},           {"ログ", false, false},  {"接続", false, true},
        {"a", false, false},          {"==", false, true},     {"> ", false, true},
        {"IN\\(\\d+\\)", true, true}, {"telnet", true, false}, {"^20\\d\\d/", true, true},
        {"\\x{FFFD}", true, true},
    };
#ifdef _WIN32
    const quint32 seeds = 3; // see the index test
#else
    const quint32 seeds = 6;
#endif
    for (quint32 seed = 1; seed <= seeds; ++seed) {
        RandomLog log(seed);
        const QByteArray text = log.make(400, seed % 2 == 1);
        const Indexed file(writeFile(dir, QStringLiteral("s%1").arg(seed), text));
        for (const auto& qc : queries) {
            const SearchQuery q{QString::fromUtf8(qc.text), qc.regex, qc.caseSensitive};
            const Found want = reference(text, q);
            // One line a unit (unit 1) on POSIX only: see the sizes of the index test.
            for (const auto& [unit, threads] : {
#ifndef _WIN32
                     std::pair{qint64(1), 3},
#endif
                     std::pair{qint64(97), 2}, std::pair{qint64(4 << 20), 0}}) {
                const Found got = search(file, q, unit, threads);
                EXPECT_EQ(got.lines, want.lines) << qc.text << " seed " << seed;
                EXPECT_EQ(got.matches, want.matches) << qc.text << " seed " << seed;
            }
        }
    }
}

TEST(ViewerSearch, NeverInsideADoubleByteCharacter)
{
    QTemporaryDir dir;
    // 0x83 0x40 is "ァ": its second byte is "@", which a byte search would find.
    const QString path = writeFile(dir, "f", "\x83\x40\r\nmail@host\r\n\x83\x40@\r\n");
    const Found f = search(path, {QStringLiteral("@"), false, true}, 4 << 20, 1);
    EXPECT_EQ(f.lines, (std::vector<quint32>{1, 2}));
    EXPECT_EQ(f.matches, 2);
}

TEST(ViewerSearch, FindsTextInA5MBLineAndInAnEmptyFile)
{
    QTemporaryDir dir;
    QByteArray big = "2026/12/01 10:00:00: " + QByteArray(5 << 20, 'x') + "needle";
    const QString path = writeFile(dir, "big", "> \r\n" + big + "\r\nneedle");
    const Found f = search(Indexed(path, IndexOptions{1 << 20, 1 << 16, 2}),
                           {QStringLiteral("NEEDLE"), false, false}, 4096, 3);
    EXPECT_EQ(f.lines, (std::vector<quint32>{1, 2}));
    const Found none =
        search(writeFile(dir, "empty", {}), {QStringLiteral("x"), false, true}, 4 << 20, 0);
    EXPECT_TRUE(none.lines.empty());
}

TEST(ViewerSearch, RefusesWhatCannotBeSearched)
{
    const struct {
        SearchQuery q;
        const char* says;
    } cases[] = {
        {{QStringLiteral("("), true, false}, "Not a regular expression"},
        {{QString(), false, false}, "Nothing to search for"},
        {{QStringLiteral("a\nb"), false, false}, "A line end cannot be searched for"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(LineMatcher::make(c.q, &error));
        EXPECT_TRUE(error.startsWith(QLatin1String(c.says))) << error.toStdString();
    }
    QString error;
    auto m = LineMatcher::make({QStringLiteral("\u00e9t\u00e9"), false, false}, &error);
    ASSERT_TRUE(m); // CP932 has no é: it matches nothing, and never a "?"
    EXPECT_EQ(m->countIn("?t?"), 0);
}

} // namespace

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
Found reference(const QByteArray& text, const SearchQuery& q, qsizetype regexLineBytes = 1 << 30)
{
    Cp932Table::prepare();
    Found f;
    const std::vector<RefLine> lines = referenceLines(text);
    const QByteArray pattern = Cp932::fromUnicode(q.text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QByteArray l = q.regex ? lines[i].content.left(regexLineBytes) : lines[i].content;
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

struct Sizes {
    qint64 unit = 4 << 20;
    qint64 piece = 4 << 20;
    qint64 regexLine = LineMatcher::RegexLineBytes;
};

Found search(const Indexed& file, const SearchQuery& q, qint64 unitBytes, int threads,
             Sizes sizes = {}, bool* limited = nullptr)
{
    QString error;
    auto matcher = LineMatcher::make(q, &error, sizes.regexLine);
    EXPECT_TRUE(matcher) << error.toStdString();
    const SearchResult r =
        searchAll(file.reader, file.index, matcher, threads, unitBytes, sizes.piece);
    EXPECT_TRUE(r.complete);
    if (limited)
        *limited = r.limited;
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
        {"PPPoE", false, true},
        {"pppoe", false, false},
        {"pppoe", false, true},
        {"@", false, true},
        {"ログ", false, false},
        {"接続", false, true},
        {"a", false, false},
        {"==", false, true},
        {"> ", false, true},
        {"IN\\(\\d+\\)", true, true},
        {"telnet", true, false},
        {"^20\\d\\d/", true, true},
        {"\\x{FFFD}", true, true},
        // Matches that would run over a line end, empty ones, and what sees past a line.
        {"\\d\\s+\\S", true, true},
        {"[^=]{3}$", true, true},
        {"\\W+", true, true},
        {"x*", true, true},
        {"^$", true, true},
        {"$|>", true, true},
        {"(?s).{5}", true, true},
        {"(?<=:)\\s\\d", true, true},
        {"\\s*+$", true, true},
        {"\\d(?=\\s)", true, false},
        {"\\A\\d|\\z", true, true},
        {"(?-m)^\\d\\d", true, true},
        {"\\b\\w", true, false},
        {"(?x) \\s * + $", true, true},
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

// Lines of many log lines each, searched in pieces a few bytes long: matches across a piece's
// end, double-byte characters across it, and counts as the whole line gives them.
TEST(ViewerSearch, LongLinesInPiecesMatchTheReference)
{
    QTemporaryDir dir;
    RandomLog log(7);
    QByteArray text;
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 3 + int(log.below(40)); ++j)
            text += log.line() + (log.below(3) == 0 ? "\x83\x40" : " ");
        text += log.end();
    }
    const Indexed file(writeFile(dir, "long", text));
    const struct {
        const char* text;
        bool regex, caseSensitive;
    } queries[] = {
        {"PPPoE", false, true},       {"pppoe connect", false, false},
        {"@", false, true},           {"\x83\x8D\x83\x4F", false, true},
        {"a", false, false},          {"PP[01]", false, true},
        {"IN\\(\\d+\\)", true, true}, {"\\d\\s", true, false},
    };
    for (const auto& qc : queries) {
        const SearchQuery q{qc.regex ? QString::fromUtf8(qc.text)
                                     : Cp932::toUnicode(QByteArray(qc.text)),
                            qc.regex, qc.caseSensitive};
#ifdef _WIN32
        // On Windows every read opens the file again, which is slow under wine.
        const qint64 pieces[] = {5, 64, 4096};
#else
        const qint64 pieces[] = {1, 2, 5, 13, 64, 4096};
#endif
        for (const qint64 piece : pieces) {
            // An expression sees the first 300 bytes of a line, and says so when a line has more.
            const qint64 regexLine = 300;
            const Found want = reference(text, q, regexLine);
            bool limited = false;
            const Found got = search(file, q, 97, 3, {97, piece, regexLine}, &limited);
            EXPECT_EQ(got.lines, want.lines) << qc.text << " piece " << piece;
            EXPECT_EQ(got.matches, want.matches) << qc.text << " piece " << piece;
            EXPECT_EQ(limited, qc.regex) << qc.text << " piece " << piece;
        }
    }
}

// Lines on which (a+)+$ backtracks for minutes without a bound: PCRE2 gives up on each, and the
// search ends, says so, and a cancel right after the start leaves nothing running.
TEST(ViewerSearch, ACatastrophicExpressionEndsAndSaysItWasLimited)
{
    QTemporaryDir dir;
    const QByteArray line = "2026/12/01 10:00:00: " + QByteArray(30, 'a') + "!\r\n";
    const QString few = writeFile(dir, "few", line.repeated(200) + "aaa\r\n");
    const SearchQuery q{QStringLiteral("(a+)+$"), true, true};
    bool limited = false;
    const Found f = search(Indexed(few), q, 4096, 3, {}, &limited);
    EXPECT_EQ(f.lines, std::vector<quint32>{200});
    EXPECT_TRUE(limited);

    const Indexed many(writeFile(dir, "many", line.repeated(30000)));
    QString error;
    auto matcher = LineMatcher::make(q, &error);
    ASSERT_TRUE(matcher);
    bool limitedLine = false;
    EXPECT_EQ(matcher->countIn(lineContent(line), &limitedLine), 0);
    EXPECT_TRUE(limitedLine);
    std::atomic<int> done{0};
    auto runner = SearchRunner::create(
        many.reader, many.index, matcher, 0, [](SearchChunk&&) {}, [&](bool) { ++done; });
    runner->start(4);
    runner->cancel();
    runner->wait(); // each job looks at the flag between lines: this returns at once
    EXPECT_LT(runner->bytesDone(), runner->bytesTotal());
    EXPECT_EQ(done.load(), 0);
}

// The decoding the expressions see, sixteen or eight bytes at a time where it can, against one
// character at a time: runs of ASCII of every length around NULs, high bytes and pairs.
TEST(ViewerSearch, DecodeAgreesWithCharacterByCharacter)
{
    Cp932Table::prepare();
    RandomLog log(3);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        while (bytes.size() < int(log.below(90))) {
            const quint32 pick = log.below(6);
            if (pick == 0)
                bytes += log.noise(1 + int(log.below(3)));
            else if (pick == 1)
                bytes += "\x83\x8D\x90\xDA";
            else
                bytes += QByteArray(int(log.below(40)), char('a' + log.below(26)));
        }
        QString want;
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
        const auto* const end = p + bytes.size();
        while (p < end) {
            char16_t ch;
            p += Cp932Table::unitAt(p, end, &ch);
            want += ch ? QChar(ch) : QChar(QChar::ReplacementCharacter);
        }
        EXPECT_EQ(Cp932Table::decode(bytes), want) << bytes.toHex().constData();
    }
}

} // namespace

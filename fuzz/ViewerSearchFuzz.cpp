// The viewer's search against a reference that takes every line alone: random bytes as the log
// (any line ends, bytes that are not CP932, long lines), a query from the input, plain or an
// expression, with or without case, and small units and pieces so that every boundary is crossed.
//   input: one byte of choices, then the query (CP932), a NUL, and the log's bytes
#include "FuzzCheck.h"

#include "ViewerFiles.h"
#include "platform/Cp932.h"
#include "viewer/Cp932Table.h"
#include "viewer/IndexBuilder.h"
#include "viewer/Search.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstring>

namespace {

struct Reference {
    std::vector<quint32> lines;
    qint64 matches = 0;
    bool limited = false; // PCRE2 gave up on a line: nothing to compare
};

qint64 plainCount(const QByteArray& l, const QByteArray& pattern, bool caseSensitive)
{
    qint64 n = 0;
    const auto* p = reinterpret_cast<const uchar*>(l.constData());
    const auto* const end = p + l.size();
    while (p < end) {
        bool same = p + pattern.size() <= end;
        const auto* a = p;
        const auto* b = reinterpret_cast<const uchar*>(pattern.constData());
        const auto* const bEnd = b + pattern.size();
        while (same && b < bEnd) {
            char16_t x, y;
            const int la = Cp932Table::unitAt(a, end, &x);
            const int lb = Cp932Table::unitAt(b, bEnd, &y);
            same = la == lb &&
                   (la == 2 || caseSensitive ? std::memcmp(a, b, std::size_t(la)) == 0
                                             : Cp932::asciiUpper(a[0]) == Cp932::asciiUpper(b[0]));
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
    return n;
}

Reference reference(const QByteArray& text, const SearchQuery& q, qint64 regexLineBytes)
{
    Reference r;
    const QByteArray pattern = Cp932::fromUnicode(q.text);
    const QRegularExpression re(QStringLiteral("(*LIMIT_MATCH=%1)").arg(LineMatcher::MatchLimit) +
                                    q.text,
                                q.caseSensitive ? QRegularExpression::NoPatternOption
                                                : QRegularExpression::CaseInsensitiveOption);
    // Text that CP932 cannot hold matches nothing (never the "?" it would become).
    if (!q.regex && (pattern.isEmpty() || Cp932Table::decode(pattern) != q.text))
        return r;
    const std::vector<RefLine> lines = referenceLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        qint64 n = 0;
        if (q.regex) {
            auto it = re.globalMatch(Cp932Table::decode(lines[i].content.left(regexLineBytes)));
            for (; it.hasNext(); it.next())
                ++n;
            r.limited = r.limited || !it.isValid();
        } else {
            n = plainCount(lines[i].content, pattern, q.caseSensitive);
        }
        if (n) {
            r.lines.push_back(quint32(i));
            r.matches += n;
        }
    }
    return r;
}

QString logPath()
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("Kelmora.txt"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    Cp932Table::prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uchar choice = data[0];
    const QList<QByteArray> fields = fuzzFields(fuzzBytes(data + 1, size - 1), 2);
    if (fields.size() < 2)
        return 0;
    const SearchQuery q{Cp932::toUnicode(fields[0]), (choice & 1) != 0, (choice & 2) != 0};
    static const qint64 units[] = {1, 7, 64, 4096};
    static const qint64 pieces[] = {1, 3, 16, 256};
    static const qint64 regexLines[] = {8, 64};
    const qint64 unit = units[(choice >> 2) & 3];
    const qint64 piece = pieces[(choice >> 4) & 3];
    const qint64 regexLine = (choice & 0x40) ? regexLines[(choice >> 7) & 1] : (1 << 20);
    QString error;
    auto matcher = LineMatcher::make(q, &error, regexLine);
    if (!matcher)
        return 0;

    const QByteArray& text = fields[1];
    QFile f(logPath());
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    std::shared_ptr<LogReader> reader = LogReader::open(logPath(), &error);
    FUZZ_CHECK(reader);
    auto index = std::make_shared<LineIndex>();
    IndexBuilder b(reader, {61, 17, 2, 0, {}},
                   [&](IndexPiece&& p, bool, bool) { index->append(std::move(p)); });
    b.start();
    b.wait();

    const SearchResult got = searchAll(reader, index, matcher, 1 + int(choice % 3), unit, piece);
    FUZZ_CHECK(got.complete);
    const Reference want = reference(text, q, regexLine);
    // Limited by the match limit, not only by the line bound: the two may give up differently.
    bool longLine = false;
    for (const RefLine& l : referenceLines(text))
        longLine = longLine || l.content.size() > regexLine;
    if (want.limited || (got.limited && !longLine))
        return 0;
    FUZZ_CHECK(got.lines == want.lines);
    FUZZ_CHECK(got.matches == want.matches);
    FUZZ_CHECK(got.limited == (q.regex && longLine));
    // The count of a line alone agrees with the search (a reload takes a line's count off).
    for (std::size_t i = 0; i < got.lines.size() && i < 8; ++i) {
        const qint64 line = got.lines[i];
        const qint64 start = index->lineStart(line);
        const QByteArray bytes = reader->bytes(start, index->lineNext(line) - start);
        FUZZ_CHECK(matcher->countIn(lineContent(bytes)) > 0);
        if (!q.regex)
            FUZZ_CHECK(qint64(matcher->rangesIn(lineContent(bytes)).size()) ==
                       matcher->countIn(lineContent(bytes)));
    }
    return 0;
}

// Fuzzes the viewer's line index against a plain reading of the file: every line's start, end,
// kind and time, the kind counts, and a grown file indexed as its old part cut at a line plus a
// build of the rest. The first bytes choose the stretch, chunk and thread counts and the cut.
#include "FuzzCheck.h"
#include "viewer/IndexBuilder.h"
#include "viewer/LineKind.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

// The kind rule read plainly, one byte at a time: the message's words up to the first that is
// a number or an address (all hex with two colons), digit runs of three or more as "…".
QByteArray referenceKey(QByteArrayView line)
{
    if (line.size() == 40 && line == QByteArray(40, '='))
        return "(separator)";
    if (line.size() < 17 || line[4] != '/' || line[7] != '/' || line[10] != ' ' ||
        line[13] != ':' || line[16] != ':')
        return "(undated)";
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto lead = [](uchar c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    auto hex = [&](char c) {
        return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '[' ||
               c == ']' || c == ':';
    };
    const qsizetype n = line.size();
    qsizetype p = qMin<qsizetype>(19, n);
    if (p < n && line[p] == ':')
        ++p;
    QByteArray key;
    while (p < n && key.size() < LineKind::KeyBytes) {
        while (p < n && line[p] == ' ')
            ++p;
        if (p >= n || digit(line[p]))
            break;
        const qsizetype wordStart = key.size();
        if (!key.isEmpty())
            key += ' ';
        bool allHex = true;
        int colons = 0, run = 0;
        for (; p < n && line[p] != ' ' && key.size() < LineKind::KeyBytes + 8; ++p) {
            const char c = line[p];
            if (!digit(c) && run >= 3)
                key.chop(run), key += "\x81\x63";
            run = digit(c) ? run + 1 : 0;
            allHex = allHex && hex(c) && !lead(uchar(c));
            colons += c == ':';
            key += c;
            if (lead(uchar(c)) && p + 1 < n)
                key += line[++p];
        }
        if (run >= 3)
            key.chop(run), key += "\x81\x63";
        if (allHex && colons >= 2) {
            key.truncate(wordStart);
            break;
        }
        while (p < n && line[p] != ' ')
            ++p;
    }
    return key.isEmpty() ? QByteArray("\x81\x63") : key;
}

// Seconds since 1970 of a whole stamp of digits, through QDate's own day count.
quint32 referenceTime(QByteArrayView line)
{
    if (line.size() < 19 || referenceKey(line) == "(undated)")
        return 0;
    int v[6];
    const int at[6] = {0, 5, 8, 11, 14, 17}, len[6] = {4, 2, 2, 2, 2, 2};
    for (int f = 0; f < 6; ++f) {
        v[f] = 0;
        for (int i = at[f]; i < at[f] + len[f]; ++i) {
            if (line[i] < '0' || line[i] > '9')
                return 0;
            v[f] = v[f] * 10 + (line[i] - '0');
        }
    }
    if (v[0] < 1970 || v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 ||
        v[5] > 60)
        return 0;
    const qint64 days = QDate(v[0], v[1], 1).toJulianDay() + v[2] - 1 - 2440588;
    const qint64 t = days * 86400 + v[3] * 3600 + v[4] * 60 + v[5];
    return t <= 0 || t > 0xFFFFFFFFLL ? 0 : quint32(t);
}

struct RefLine {
    qint64 start, next;
    QByteArray key;
    quint32 time;
};

std::vector<RefLine> referenceLines(const QByteArray& text)
{
    std::vector<RefLine> out;
    for (qint64 p = 0, n = text.size(); p < n;) {
        qint64 q = p;
        while (q < n && text[q] != '\r' && text[q] != '\n')
            ++q;
        qint64 next = q + (q < n && text[q] == '\r');
        next += next < n && text[next] == '\n';
        const QByteArrayView head =
            QByteArrayView(text).sliced(p, qMin(q - p, LineKind::HeadBytes));
        out.push_back({p, next, referenceKey(head), referenceTime(head)});
        p = next;
    }
    return out;
}

LineIndex build(const QString& path, IndexOptions options, LineIndex index)
{
    QString error;
    auto reader = LogReader::open(path, &error);
    FUZZ_CHECK(reader);
    bool last = false;
    IndexBuilder builder(reader, options, [&](IndexPiece&& piece, bool isLast, bool ok) {
        FUZZ_CHECK(ok);
        index.append(std::move(piece));
        last = last || isLast;
    });
    builder.start();
    builder.wait();
    FUZZ_CHECK(last);
    return index;
}

void check(const LineIndex& index, const std::vector<RefLine>& ref, qint64 size)
{
    FUZZ_CHECK(index.lineCount() == qint64(ref.size()));
    FUZZ_CHECK(index.indexedEnd() == size);
    std::vector<qint64> perKind(std::size_t(index.kinds().size()), 0);
    index.forEachLine(0, index.lineCount(), [&](qint64 line, quint16 kind, quint32 time) {
        const RefLine& r = ref[std::size_t(line)];
        FUZZ_CHECK(index.lineStart(line) == r.start);
        FUZZ_CHECK(index.lineNext(line) == r.next);
        FUZZ_CHECK(kind == index.kind(line) && index.kinds().key(kind) == r.key);
        FUZZ_CHECK(time == index.time(line) && time == r.time);
        FUZZ_CHECK(index.lineAt(r.start) == line && index.lineAt(r.next - 1) == line);
        ++perKind[kind];
    });
    for (std::size_t k = 0; k < perKind.size(); ++k)
        FUZZ_CHECK(index.kinds().count(quint16(k)) == perKind[k]);
}

bool write(const QString& path, QByteArrayView bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(bytes.data(), bytes.size()) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole")),
                  old = dir.filePath(QStringLiteral("old"));
    IndexOptions options;
    options.stretchBytes = 1 + data[0] % 64;
    options.chunkBytes = 1 + data[1] % options.stretchBytes;
    options.threads = 1 + data[2] % 3;
    const QByteArray text = fuzzBytes(data + 4, size - 4);
    FUZZ_CHECK(write(whole, text));
    const std::vector<RefLine> ref = referenceLines(text);
    check(build(whole, options, {}), ref, text.size());

    // The file grew from its first oldSize bytes: the old index cut where its lines are sure
    // to stay (followed by a line end), and the rest built from there, with other sizes.
    const qint64 oldSize = text.size() * data[3] / 255;
    const QByteArray before = text.first(oldSize);
    FUZZ_CHECK(write(old, before));
    const LineIndex oldIndex = build(old, options, {});
    check(oldIndex, referenceLines(before), oldSize);
    const bool ended = before.endsWith('\r') || before.endsWith('\n');
    const qint64 sure = qMax<qint64>(0, oldIndex.lineCount() - (ended ? 0 : 1));
    FUZZ_CHECK(oldIndex.settledLines() == sure);
    const qint64 keep = sure * (data[0] ^ data[3]) / 255;
    const LineIndex kept = oldIndex.firstLines(keep);
    FUZZ_CHECK(kept.lineCount() == keep);
    options.stretchBytes = 1 + data[1] % 16;
    options.chunkBytes = 1 + data[2] % options.stretchBytes;
    options.from = kept.indexedEnd();
    check(build(whole, options, kept), ref, text.size());
    return 0;
}

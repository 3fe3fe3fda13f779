// A small INI reader of its own: the file has one section and a few keys, and a damaged file
// must say what is wrong with it rather than read as an empty success.
#include "logfile/RunRecord.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>

namespace {

// A run record is a dozen short lines; anything far larger is not one.
constexpr qint64 MaxBytes = 64 * 1024;

RunRecord unreadable(const QString& why)
{
    RunRecord r;
    r.state = RunRecord::State::Unreadable;
    r.problem = why;
    return r;
}

std::optional<bool> flagOf(const QString& v)
{
    if (v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// One key's value into the record; false when the value cannot be that key's.
bool take(RunRecord& r, const QString& key, const QString& value)
{
    bool ok = true;
    auto time = [&](QDateTime& to) {
        // An empty time is one the writer did not know (a run that never began to connect).
        to = QDateTime::fromString(value, Qt::ISODate);
        ok = value.isEmpty() || to.isValid();
    };
    auto flag = [&](bool& to) {
        const std::optional<bool> f = flagOf(value);
        ok = f.has_value();
        to = f.value_or(false);
    };
    if (key == QLatin1String("started"))
        time(r.started);
    else if (key == QLatin1String("ended"))
        time(r.ended);
    else if (key == QLatin1String("address"))
        r.address = value;
    else if (key == QLatin1String("status"))
        r.status = value;
    else if (key == QLatin1String("result")) {
        ok = value == QLatin1String("ok") || value == QLatin1String("failed");
        r.result = value == QLatin1String("ok") ? RunRecord::Result::Ok : RunRecord::Result::Failed;
    } else if (key == QLatin1String("merged"))
        flag(r.merged);
    else if (key == QLatin1String("linesadded")) {
        r.linesAdded = value.toLongLong(&ok);
        ok = ok && r.linesAdded >= 0;
    } else if (key == QLatin1String("unattended"))
        flag(r.unattended);
    else if (key == QLatin1String("exitstatus"))
        r.exitStatus = value.toInt(&ok);
    return ok;
}

} // namespace

RunRecord parseRunRecord(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return unreadable(QCoreApplication::translate("RunRecord", "the file is empty"));
    if (bytes.size() > MaxBytes)
        return unreadable(
            QCoreApplication::translate("RunRecord", "the file is too large to be a run record"));
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(bytes);
    if (decode.hasError())
        return unreadable(QCoreApplication::translate("RunRecord", "the file is not UTF-8 text"));
    RunRecord r;
    r.state = RunRecord::State::Read;
    bool inSection = false, sawSection = false, sawResult = false;
    // Only the first [LastRun] counts, and only a file that is whole says how the run ended.
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed(); // the CR of CR LF, blanks, a BOM (QChar::ByteOrderMark is space)
        if (line.startsWith(QChar(0xFEFF)))
            line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (sawSection && inSection)
                break;
            inSection = line.compare(QLatin1String("[LastRun]"), Qt::CaseInsensitive) == 0;
            sawSection = sawSection || inSection;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (!take(r, key, value))
            return unreadable(
                QCoreApplication::translate("RunRecord", "%1 has an unusable value: %2")
                    .arg(line.left(eq).trimmed(), value));
        sawResult = sawResult || key == QLatin1String("result");
    }
    if (!sawSection)
        return unreadable(
            QCoreApplication::translate("RunRecord", "the file has no [LastRun] section"));
    if (!sawResult)
        return unreadable(QCoreApplication::translate(
            "RunRecord", "the file does not say how the run ended (no Result)"));
    return r;
}

RunRecord readRunRecord(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        return unreadable(f.errorString());
    return parseRunRecord(f.read(MaxBytes + 1));
}

namespace {

// The time with its offset written out, so that a reader in another zone reads the same moment.
QString isoTime(const QDateTime& t)
{
    if (!t.isValid())
        return {};
    return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
}

// A value stays on its line: a status text with a line end in it would end the record early.
QString oneLine(QString v)
{
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v.trimmed();
}

} // namespace

QByteArray formatRunRecord(const RunRecord& r)
{
    QString out = QStringLiteral("[LastRun]\r\n");
    auto line = [&out](const char* key, const QString& value) {
        out += QLatin1String(key) + QLatin1Char('=') + oneLine(value) + QStringLiteral("\r\n");
    };
    line("Started", isoTime(r.started));
    line("Ended", isoTime(r.ended));
    line("Address", r.address);
    line("Status", r.status);
    line("Result",
         r.result == RunRecord::Result::Ok ? QStringLiteral("ok") : QStringLiteral("failed"));
    line("Merged", r.merged ? QStringLiteral("1") : QStringLiteral("0"));
    line("LinesAdded", QString::number(r.linesAdded));
    line("Unattended", r.unattended ? QStringLiteral("1") : QStringLiteral("0"));
    if (r.exitStatus)
        line("ExitStatus", QString::number(*r.exitStatus));
    return out.toUtf8();
}

// Shared pieces of the fault tests: the two files under test, a work folder for one scenario and
// the helper processes that rewrite each file.
#pragma once

#include "logfile/LogLines.h"
#include "unit/logfile/LogFileTesting.h"

#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <optional>

struct ProcessRun {
    int exitCode = -1;
    QString output;
};

inline ProcessRun runProgram(const QStringList& command, const QString& folder = {})
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
    process.start(command.first(), command.mid(1));
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll()).trimmed()};
}

// A private mount namespace lets a test mount a tmpfs of its own size, or hide /proc, without
// touching the machine; without it (no user namespaces) those tests are skipped.
inline bool privateMountsAllowed()
{
    static const bool allowed = runProgram({"unshare", "-rm", "true"}).exitCode == 0;
    return allowed;
}

inline QStringList entriesOf(const QString& folder)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end());
    return names;
}

// Padding of exactly size bytes in CR LF lines (size 0 or at least 2): dated lines, so that in a
// log they are ordinary log lines, and in a settings file they sit in a section of their own.
inline QByteArray linesOfSize(qsizetype size)
{
    QByteArray lines;
    for (int n = 0; size - lines.size() > 200; ++n)
        lines += "2026/12/19 10:00:00: line " + QByteArray::number(n) + " of the padding\r\n";
    const qsizetype rest = size - lines.size();
    EXPECT_NE(rest, 1) << "a padding of one byte cannot be made of lines";
    if (rest >= 2)
        lines += QByteArray(rest - 2, 'x') + "\r\n";
    return lines;
}

// What lies on disk before a rewrite: the old file (none: missing) and, for a merge, the
// fetched text.
struct Before {
    std::optional<QByteArray> old;
    QByteArray text;
};

// One of the two files under test. The new content grows with the padding byte for byte, so a
// rewrite of any size is made from the size of the one without padding.
struct Subject {
    const char* name; // in the names of the tests
    QString fileName;
    Before (*before)(qsizetype padding, bool oldFile);
    bool newFilePads; // whether the padding reaches a file that is new
    // The names a killed rewrite may leave beside the file (a regular expression after the
    // file's name), and whether the next rewrite removes them.
    const char* temporarySuffix;
    bool removesLeftovers;
    // The helper's command line in a work folder whose "disk" holds the file.
    QStringList (*command)(const QString& work);
};

inline Before logBefore(qsizetype padding, bool oldFile)
{
    const QByteArray anchor = "2026/12/18 09:00:01: PP[01] up";
    Before before;
    if (oldFile)
        before.old = joinLogLines({"RTA50i", "2026/12/18 09:00:00: PP[01] down", anchor, "> "});
    before.text = anchor + "\r\n" + linesOfSize(padding) + "> ";
    return before;
}

// A settings file that someone added notes to: the notes stay, so they set its size. A new
// file holds only the six keys and cannot be padded.
inline Before settingsBefore(qsizetype padding, bool oldFile)
{
    Before before;
    if (oldFile)
        before.old = "[Notes]\r\n" + linesOfSize(padding) +
                     "[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=0\r\nPassword=\r\n"
                     "TimeOut1=3000\r\nTimeOut2=500\r\nDebug=0\r\n";
    return before;
}

inline const Subject logSubject{
    "LogFile",
    "Kelmora.txt",
    logBefore,
    true,
    "\\.varnok-[A-Za-z0-9]{6}",
    true,
    [](const QString& work) {
        return QStringList{MERGE_HELPER, work + "/disk", work + "/text"};
    }};
inline const Subject settingsSubject{
    "SettingsFile",
    "varnok.ini",
    settingsBefore,
    false,
    "\\.varnok-[A-Za-z0-9]{6}", // the log's own replacement, names and leftovers alike
    true,
    [](const QString& work) {
        return QStringList{SETTINGS_HELPER, work + "/disk/varnok.ini", "127.0.0.2"};
    }};

// A folder for one scenario: "old" and "text" beside the folder "disk" that holds the file.
class Work {
public:
    Work(const Subject& subject, const Before& before) : subject_(subject), before_(before)
    {
        EXPECT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkdir("disk");
        if (before.old)
            writeBytes(path("old"), *before.old);
        writeBytes(path("text"), before.text);
    }
    QString path(const QString& name) const { return dir_.path() + '/' + name; }
    QString disk() const { return path("disk"); }
    QString target() const { return disk() + '/' + subject_.fileName; }
    QStringList command() const { return subject_.command(dir_.path()); }
    // The file as it was before the rewrite; the folder otherwise as it is.
    void restore() const
    {
        QFile::remove(target());
        if (before_.old)
            writeBytes(target(), *before_.old);
    }
    // What a run that completes writes, on a disk with room.
    QByteArray rewritten() const
    {
        restore();
        const ProcessRun run = runProgram(command());
        EXPECT_TRUE(run.exitCode == 0) << run.output.toStdString();
        const QByteArray bytes = readBytes(target());
        restore();
        return bytes;
    }

private:
    QTemporaryDir dir_;
    const Subject& subject_;
    Before before_;
};

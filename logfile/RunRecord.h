// The outcome a fetch leaves beside its settings file (varnok-run.txt): reading it for the
// routers panel and writing it in the one form both sides agree on.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

struct RunRecord {
    enum class State {
        NoRun,      // no file: this router has not been fetched yet
        Unreadable, // a file that is not a run record; problem says why
        Read,
    };
    enum class Result { Ok, Failed };

    State state = State::NoRun;
    QString problem;
    QDateTime started, ended; // invalid when the file does not name them
    QString address;
    QString status; // the final status text, as the window showed it
    Result result = Result::Failed;
    bool merged = false;
    qint64 linesAdded = 0;
    bool unattended = false;
    std::optional<int> exitStatus; // unattended runs only

    bool failed() const { return state == State::Read && result == Result::Failed; }
    friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

// The file's name beside the settings file.
inline QString runRecordFileName()
{
    return QStringLiteral("varnok-run.txt");
}

// Missing keys keep their defaults and unknown keys are passed over, so that older and newer
// writers stay readable; a file without its section, not UTF-8, or with a value that cannot be
// what its key says is Unreadable.
RunRecord parseRunRecord(const QByteArray& bytes);
// The file at path: NoRun when there is none, Unreadable when it cannot be read.
RunRecord readRunRecord(const QString& path);
// The file's bytes: UTF-8, CR LF, the keys in a fixed order, ExitStatus only when known.
QByteArray formatRunRecord(const RunRecord& record);

// Where the log a fetch received goes: the conversation hands it on and looks at nothing else.
#pragma once

#include <QByteArray>

class LogTarget {
public:
    virtual ~LogTarget() = default;

    // Raises a Failure when the log file cannot be written. A log that ended by silence
    // (endedBySilence) may be only the start of the log: when it does not join up with the file,
    // the file is left as it is and false comes back.
    virtual bool logReceived(const QByteArray& text, bool endedBySilence) = 0;
};

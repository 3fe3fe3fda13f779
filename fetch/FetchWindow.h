// The narrow reach of the conversation into the main window, so the steps run against a fake.
#pragma once

#include "fetch/FetchFields.h"

#include <QByteArray>
#include <QString>

// The fields it reads are the FetchFields, which the settings share; the rest is what the fetch
// shows and what becomes of the log it received.
class FetchWindow : public virtual FetchFields {
public:
    ~FetchWindow() override = default;

    // StatusText: replaces the status field's text; repaintNow repaints the main window at once.
    virtual void setStatusText(const QString& text, bool repaintNow = true) = 0;
    virtual void setStartButtonEnabled(bool enabled) = 0;
    // Paints the trace window at once (no effect while it is hidden).
    virtual void repaintTrace() = 0;

    // The received log, handed on to MergeLog; raises a Failure when the log file cannot be
    // written. A log that ended by silence (endedBySilence) may be only the start of the log:
    // when it does not join up with the file, the file is left as it is and false comes back.
    virtual bool logReceived(const QByteArray& text, bool endedBySilence) = 0;
    // An unattended run ends once the log is dealt with.
    virtual bool autoMode() const = 0;
    // Closes the main window as the window system's close command would.
    virtual void closeMainWindow() = 0;
};

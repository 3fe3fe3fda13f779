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
    // written.
    virtual void logReceived(const QByteArray& text) = 0;
    // An unattended run ends once the log is dealt with.
    virtual bool autoMode() const = 0;
    // Closes the main window as the window system's close command would.
    virtual void closeMainWindow() = 0;
    // Whether MergeLog would join text up with the log file (or the file holds no line yet)
    // rather than keep all of the file and add a separator and the whole text. A log cut short
    // by silence may not be the whole log, and must not be added a second time. Reads the file;
    // raises a Failure when it cannot, as the merge would.
    virtual bool mergeJoinsUp(const QByteArray& text);
};

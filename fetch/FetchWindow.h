// The narrow reach of the conversation into the main window, so the steps run against a fake.
#pragma once

#include <QByteArray>
#include <QString>

class FetchWindow {
public:
    virtual ~FetchWindow() = default;

    // StatusText: replaces the status field's text; repaintNow repaints the main window at once.
    virtual void setStatusText(const QString& text, bool repaintNow = true) = 0;
    virtual void setStartButtonEnabled(bool enabled) = 0;
    // Paints the trace window at once (no effect while it is hidden).
    virtual void repaintTrace() = 0;

    // Read from the controls at the moment they are needed.
    virtual QString addressText() const = 0;  // Edit1
    virtual QString passwordText() const = 0; // MaskEdit1
    virtual qint32 timeOut1() const = 0;      // SpinEdit1, by the number field's rule
    virtual qint32 timeOut2() const = 0;      // SpinEdit2

    virtual bool autoMode() const = 0;
    // Closes the main window as the window system's close command would.
    virtual void closeMainWindow() = 0;
    // MergeLog with the received log; raises a Failure when the log file cannot be written.
    virtual void mergeLog(const QByteArray& text) = 0;
    // Whether MergeLog would join text up with the log file (or the file holds no line yet)
    // rather than keep all of the file and add a separator and the whole text. A log cut short
    // by silence may not be the whole log, and must not be added a second time. Reads the file;
    // raises a Failure when it cannot, as the merge would.
    virtual bool mergeJoinsUp(const QByteArray& text);
};

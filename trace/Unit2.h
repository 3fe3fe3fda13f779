// TForm2, the trace window "DebugInfo": shows the trace decoded in Memo1 and takes the user's
// edits.
#pragma once

#include "trace/Trace.h"

#include <QWidget>

class QPlainTextEdit;

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(Trace& trace, QWidget* parent = nullptr);
    ~TForm2() override;

    // Brings Memo1 up to date with the trace and paints the window at once.
    void repaintNow();
    // Brings Memo1 up to date; costs time in proportion to what was added since the last call.
    // While the window is hidden nothing is shown, so Memo1 waits until the window comes up.
    void syncView();

    // Memo1 keeps only the last part of a trace that has outgrown this (a log of hundreds of MB
    // would otherwise cost the window several times that); the trace itself stays whole.
    static constexpr qsizetype maxShownBytes = qsizetype(4) << 20;
    void setMaxShownBytesForTest(qsizetype bytes) { maxShown_ = bytes; }

    QPlainTextEdit* memo() const { return Memo1; }
    Trace& trace() const { return trace_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleSync();
    void takeUserEdit();
    // Memo1 starts over at the trace's last maxShown_ bytes (all of a shorter trace).
    void showFromTail(bool followEnd);

    Trace& trace_;
    QPlainTextEdit* Memo1;
    quint64 seenResets_ = ~quint64(0);
    qsizetype shown_ = 0;  // bytes of the trace up to the end of Memo1's text
    qsizetype hidden_ = 0; // bytes at the trace's front that Memo1 leaves out
    qsizetype maxShown_ = maxShownBytes;
    bool syncScheduled_ = false;
    bool writing_ = false;
};

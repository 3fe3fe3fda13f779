// The trace: one CP932 byte string, lines separated by CR LF, written by every step of a fetch.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <functional>

class Trace {
public:
    void clear();
    // Adds text as a new line: after T when T is empty or ends with CR LF (and CR LF follows the
    // text), otherwise after a CR LF that ends T's last line (and nothing follows the text).
    void TraceLine(QByteArrayView text);
    // Appends text with no line break of its own.
    void TraceAppend(QByteArrayView text);
    // Appends each byte as two upper-case hex digits and a blank.
    void TraceHex(const QByteArray& bytes);

    // The next writes add about this many bytes: room for them at once, so that a long log
    // traced twice is not copied again while the trace grows.
    void reserveMore(qsizetype bytes) { text_.reserve(text_.size() + bytes); }

    const QByteArray& text() const { return text_; }

    // The user typed into the field: the field's text becomes the trace. The view is not told,
    // since it already shows it.
    void replaceByUser(const QByteArray& text);

    // For the view: the trace only grows between two resets (a clear or a user edit), so the
    // view appends what lies beyond what it has shown and starts over after a reset.
    quint64 resets() const { return resets_; }

    // Called after every change that the view has not made itself.
    std::function<void()> onChanged;

private:
    void changed();

    QByteArray text_;
    quint64 resets_ = 0;
};

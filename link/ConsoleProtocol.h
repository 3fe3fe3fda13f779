// How the console at the far end of a link speaks: where the conversation starts, which of the
// router's bytes are text, what the link answers by itself, and how a line we send ends.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

enum class LoginRefusal;

enum class ConsoleStart {
    // Telnet: the router opens with option requests, answered once it falls silent.
    Negotiation,
    // The link has logged in by itself (SSH): its connected notification means the console is
    // there, and the conversation starts at the command prompt.
    CommandPrompt,
};

// Requests that came with an arrival and are answered at once, and the answer; both empty when
// there is nothing to answer.
struct ConsoleAnswer {
    QByteArray requests;
    QByteArray reply;
};

// Knows nothing of sockets or of the conversation's states: bytes in, text and answers out.
class ConsoleProtocol {
public:
    virtual ~ConsoleProtocol() = default;

    virtual ConsoleStart start() const = 0;
    // The status text of a fetch's start.
    virtual const char* startText() const = 0;
    // A fetch begins: nothing of the last one is kept.
    virtual void reset() = 0;

    // ConsoleStart::Negotiation only. Every byte of the negotiation as it came.
    virtual void collectNegotiation(QByteArrayView arrival) = 0;
    // The negotiation is over: the reply to what came (empty when nothing asks for one), and the
    // text that came along with the requests, without them.
    virtual QByteArray takeNegotiationReply() = 0;
    virtual QByteArray takeNegotiationText() = 0;

    // After the negotiation (or from the prompt on): appends the text of an arrival to text and
    // says what must be answered at once.
    virtual ConsoleAnswer decode(QByteArrayView arrival, QByteArray& text) = 0;
    // The reply is taken as whole (its awaited text came, the router fell silent or hung up):
    // appends what decode held back for the next arrival. Once flushed, nothing of decode's
    // state carries over to the next bytes.
    virtual void flush(QByteArray& text) { Q_UNUSED(text); }
    // Whether the console pads with NULs that are no text (a network virtual terminal does).
    virtual bool dropsNul() const = 0;
    // A line for the router: text and the console's line end, within the line limit; empty
    // (nothing is sent) when over it.
    virtual QByteArray line(const QByteArray& text) const = 0;

    // A link that logs in itself: the status text of a refusal before the console.
    virtual const char* refusalText(LoginRefusal refusal) const = 0;
    // The status text of a link that ended before its console said a word; null when such an
    // end is the router's ordinary hang-up.
    virtual const char* silentEndText() const = 0;
    // The status text when the first prompt never comes after a login the link made itself;
    // null when the conversation logs in (a missing prompt is then a failed login).
    virtual const char* noPromptText() const { return nullptr; }
};

// The console protocol of a shell reached over SSH: bytes pass through untouched but for the
// CR CR LF of a terminal that keeps ONLCR, a line ends in CR as a key press sends it, and the
// link's refusals before the console have words of their own.
#pragma once

#include "link/ConsoleProtocol.h"

#include <QString>

class ShellConsole : public ConsoleProtocol {
public:
    ConsoleStart start() const override { return ConsoleStart::CommandPrompt; }
    const char* startText() const override;
    void reset() override;

    // The link has negotiated and logged in by itself: there is nothing to collect or answer.
    void collectNegotiation(QByteArrayView) override {}
    QByteArray takeNegotiationReply() override { return {}; }
    QByteArray takeNegotiationText() override { return {}; }

    ConsoleAnswer decode(QByteArrayView arrival, QByteArray& text) override;
    void flush(QByteArray& text) override;
    bool dropsNul() const override { return false; }
    QByteArray line(const QByteArray& text) const override;

    const char* refusalText(LoginRefusal refusal) const override { return textOf(refusal); }
    const char* silentEndText() const override;
    const char* noPromptText() const override;

    // The one table of the refusals' status texts (UTF-8).
    static const char* textOf(LoginRefusal refusal);
    // The text and, when there is one, the library's words after it: the message of a refusal
    // raised where nobody shows the status text.
    static QString messageOf(LoginRefusal refusal, const QString& detail);

private:
    // The CRs in a row that ended the bytes so far, and whether the last of them is held back.
    qsizetype crRun_ = 0;
    bool heldCr_ = false;
};

// The telnet link's console protocol: option negotiation, commands filtered out of the text,
// later requests refused, NVT padding and CR NUL line ends.
#pragma once

#include "link/ConsoleProtocol.h"
#include "link/TelnetFilter.h"

class TelnetConsole : public ConsoleProtocol {
public:
    ConsoleStart start() const override { return ConsoleStart::Negotiation; }
    const char* startText() const override;
    void reset() override;

    void collectNegotiation(QByteArrayView arrival) override;
    QByteArray takeNegotiationReply() override;
    QByteArray takeNegotiationText() override;

    ConsoleAnswer decode(QByteArrayView arrival, QByteArray& text) override;
    bool dropsNul() const override { return true; }
    QByteArray line(const QByteArray& text) const override;

    const char* refusalText(LoginRefusal refusal) const override;
    const char* silentEndText() const override { return nullptr; }

private:
    // One filter from the first byte on: a command cut between the negotiation's last arrival
    // and the next one is completed there.
    TelnetFilter filter_;
    // Every byte of the negotiation as it came, NULs included: what the option reply is built
    // from, as a NUL may be an option (0, BINARY).
    QByteArray negotiationBytes_;
    // The negotiation's text without its commands, kept for the password prompt's state.
    QByteArray negotiationText_;
};

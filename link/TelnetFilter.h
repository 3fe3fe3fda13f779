// Telnet command sequences taken out of arriving data: bytes in, text and commands out.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// One command sequence as it came, IAC included.
struct TelnetCommand {
    unsigned char command = 0; // WILL, WONT, DO, DONT, SB, or the byte of a two-byte command
    unsigned char option = 0;  // the option of WILL to DONT and of SB; 0 otherwise
    QByteArray bytes;
};

struct TelnetFilterOutput {
    QByteArray text; // the data bytes, an IAC IAC given as one byte 255
    QList<TelnetCommand> commands;
};

// Knows nothing of sockets or of the conversation: it only splits a stream of bytes. A sequence
// cut between two feeds is completed by the later one.
class TelnetFilter {
public:
    TelnetFilterOutput feed(QByteArrayView bytes);
    // The same, appending the text to text and the commands to commands; without commands they
    // are taken out and dropped (a storm of them then costs no memory).
    void feed(QByteArrayView bytes, QByteArray& text, QList<TelnetCommand>* commands);
    void reset();
    // The bytes of an unfinished sequence held back for the next feed.
    const QByteArray& pending() const { return command_.bytes; }

    // A subnegotiation that has not ended after this many bytes is given up, so that a stray
    // IAC SB in a log cannot swallow the rest of it.
    static constexpr qsizetype longestSubnegotiation = 4096;

private:
    enum class State { Data, Iac, Option, SubOption, Sub, SubIac };
    void iacByte(unsigned char byte, QByteArray& text);
    void subByte(unsigned char byte);
    void subIacByte(unsigned char byte, QByteArray& text);
    void finish();

    State state_ = State::Data;
    TelnetCommand command_;
    QList<TelnetCommand>* out_ = nullptr; // during a feed
};

// The refusal of every request to switch an option on: DONT to each WILL, WONT to each DO. A
// WONT or DONT is an acknowledgement and is not answered, so two refusing sides never loop.
QByteArray refusalOf(const QList<TelnetCommand>& commands);

// Splits what a telnet client sends into its telnet commands and its text lines.
#pragma once

#include <QByteArray>
#include <QList>

struct TelnetInput {
    QList<QByteArray> lines;    // completed lines, without their line end
    QList<QByteArray> commands; // complete telnet commands, IAC included
};

// Bytes in, lines and commands out; a line or a command may span any number of feeds.
class TelnetLineReader {
public:
    TelnetInput feed(const QByteArray& bytes);
    QByteArray pendingLine() const { return line_; }

private:
    enum class State { Data, AfterCr, Iac, Option, Sub, SubIac };
    void dataByte(char byte, TelnetInput& out);
    void iacByte(char byte, TelnetInput& out);
    void finishCommand(TelnetInput& out);

    State state_ = State::Data;
    QByteArray line_;
    QByteArray command_;
};

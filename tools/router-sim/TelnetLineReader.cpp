// The byte switch behind TelnetLineReader.
#include "tools/router-sim/TelnetLineReader.h"

#include "link/TelnetBytes.h"

namespace {
// The reader takes the bytes as char; the command bytes as the same.
constexpr char iac = char(Telnet::IAC);
constexpr char sb = char(Telnet::SB);
constexpr char se = char(Telnet::SE);
constexpr char will = char(Telnet::WILL);
constexpr char dont = char(Telnet::DONT);
} // namespace

TelnetInput TelnetLineReader::feed(const QByteArray& bytes)
{
    TelnetInput out;
    for (char byte : bytes) {
        switch (state_) {
        case State::AfterCr:
            // A line may end in CR, CR LF or CR NUL; the second byte belongs to the line end.
            state_ = State::Data;
            if (byte == '\n' || byte == '\0')
                break;
            dataByte(byte, out);
            break;
        case State::Data:
            dataByte(byte, out);
            break;
        case State::Iac:
            iacByte(byte, out);
            break;
        case State::Option:
            command_ += byte;
            finishCommand(out);
            break;
        case State::Sub:
            command_ += byte;
            if (byte == iac)
                state_ = State::SubIac;
            break;
        case State::SubIac:
            // Only IAC SE ends a subnegotiation; IAC IAC inside it is a data byte of it.
            command_ += byte;
            if (byte == se)
                finishCommand(out);
            else
                state_ = State::Sub;
            break;
        }
    }
    return out;
}

void TelnetLineReader::dataByte(char byte, TelnetInput& out)
{
    switch (byte) {
    case iac:
        command_ = QByteArray(1, iac);
        state_ = State::Iac;
        break;
    case '\r':
        out.lines << line_;
        line_.clear();
        state_ = State::AfterCr;
        break;
    case '\n':
        // A bare LF ends a line too: some clients send nothing else.
        out.lines << line_;
        line_.clear();
        break;
    case '\0':
        // NUL is the telnet no-operation outside a line end.
        break;
    default:
        line_ += byte;
    }
}

void TelnetLineReader::iacByte(char byte, TelnetInput& out)
{
    if (byte == iac) {
        // IAC IAC is the data byte 255.
        line_ += byte;
        command_.clear();
        state_ = State::Data;
        return;
    }
    command_ += byte;
    if (byte >= will && byte <= dont)
        state_ = State::Option;
    else if (byte == sb)
        state_ = State::Sub;
    else
        finishCommand(out);
}

void TelnetLineReader::finishCommand(TelnetInput& out)
{
    out.commands << command_;
    command_.clear();
    state_ = State::Data;
}

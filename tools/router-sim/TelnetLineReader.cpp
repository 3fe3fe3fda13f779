// The byte switch behind TelnetLineReader.
#include "tools/router-sim/TelnetLineReader.h"

namespace {
constexpr char kIac = char(255);
constexpr char kSb = char(250);
constexpr char kSe = char(240);
constexpr char kWill = char(251);
constexpr char kDont = char(254);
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
            if (byte == kIac)
                state_ = State::SubIac;
            break;
        case State::SubIac:
            // Only IAC SE ends a subnegotiation; IAC IAC inside it is a data byte of it.
            command_ += byte;
            if (byte == kSe)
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
    case kIac:
        command_ = QByteArray(1, kIac);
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
    if (byte == kIac) {
        // IAC IAC is the data byte 255.
        line_ += byte;
        command_.clear();
        state_ = State::Data;
        return;
    }
    command_ += byte;
    if (byte >= kWill && byte <= kDont)
        state_ = State::Option;
    else if (byte == kSb)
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

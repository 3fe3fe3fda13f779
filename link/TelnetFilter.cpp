// The byte switch behind TelnetFilter and the refusal of later option requests.
#include "link/TelnetFilter.h"

#include "link/TelnetBytes.h"

#include <cstring>

using namespace Telnet;

TelnetFilterOutput TelnetFilter::feed(QByteArrayView bytes)
{
    TelnetFilterOutput out;
    out.text.reserve(bytes.size());
    feed(bytes, out.text, &out.commands);
    return out;
}

void TelnetFilter::feed(QByteArrayView bytes, QByteArray& text, QList<TelnetCommand>* commands)
{
    out_ = commands;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (state_ == State::Data) {
            // Text goes through in runs: a long log holds no IAC at all.
            const void* iac = std::memchr(p, char(IAC), size_t(end - p));
            const char* stop = iac ? static_cast<const char*>(iac) : end;
            text.append(p, stop - p);
            p = stop;
            if (p == end)
                break;
            command_ = {};
            command_.bytes.append(char(IAC));
            state_ = State::Iac;
            ++p;
            continue;
        }
        const unsigned char byte = static_cast<unsigned char>(*p++);
        switch (state_) {
        case State::Data:
            break;
        case State::Iac:
            iacByte(byte, text);
            break;
        case State::Option:
            command_.bytes.append(char(byte));
            command_.option = byte;
            finish();
            break;
        case State::SubOption:
            command_.bytes.append(char(byte));
            command_.option = byte;
            state_ = byte == IAC ? State::SubIac : State::Sub;
            break;
        case State::Sub:
            subByte(byte);
            break;
        case State::SubIac:
            subIacByte(byte, text);
            break;
        }
    }
    out_ = nullptr;
}

void TelnetFilter::iacByte(unsigned char byte, QByteArray& text)
{
    if (byte == IAC) {
        // IAC IAC: the data byte 255.
        text.append(char(IAC));
        command_ = {};
        state_ = State::Data;
        return;
    }
    command_.bytes.append(char(byte));
    command_.command = byte;
    if (byte >= WILL) {
        state_ = State::Option;
    } else if (byte == SB) {
        state_ = State::SubOption;
    } else {
        // NOP, GA, a stray SE and the like: two bytes, no option.
        finish();
    }
}

void TelnetFilter::subByte(unsigned char byte)
{
    command_.bytes.append(char(byte));
    if (byte == IAC)
        state_ = State::SubIac;
    else if (command_.bytes.size() >= longestSubnegotiation)
        finish();
}

void TelnetFilter::subIacByte(unsigned char byte, QByteArray& text)
{
    if (byte == SE || byte == IAC) {
        // IAC IAC inside a subnegotiation is one of its data bytes.
        command_.bytes.append(char(byte));
        if (byte == SE)
            finish();
        else
            state_ = State::Sub;
        return;
    }
    // IAC and a command inside a subnegotiation: the peer has left it without IAC SE. It ends
    // here, and the IAC starts the next command.
    command_.bytes.chop(1);
    finish();
    command_.bytes.append(char(IAC));
    state_ = State::Iac;
    iacByte(byte, text);
}

void TelnetFilter::finish()
{
    if (out_)
        out_->append(std::move(command_));
    command_ = {};
    state_ = State::Data;
}

void TelnetFilter::reset()
{
    state_ = State::Data;
    command_ = {};
}

QByteArray refusalOf(const QList<TelnetCommand>& commands)
{
    QByteArray reply;
    for (const TelnetCommand& c : commands) {
        if (c.command != WILL && c.command != DO)
            continue;
        reply.append(char(IAC));
        reply.append(char(c.command == WILL ? DONT : WONT));
        reply.append(char(c.option));
    }
    return reply;
}

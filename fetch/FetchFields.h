// The fields the fetch and the settings both read: one getter each, for whoever holds them.
#pragma once

#include <QString>

// Every wait lies in this range, in milliseconds: 0 would never expire, and a negative value
// would be weeks; an hour is more than any router needs.
constexpr qint32 shortestWait = 1;
constexpr qint32 longestWait = 3600000;
constexpr bool isUsableWait(qint32 ms)
{
    return ms >= shortestWait && ms <= longestWait;
}

class FetchFields {
public:
    virtual ~FetchFields() = default;

    // Read at the moment they are needed.
    virtual QString address() const = 0;  // Edit1
    virtual QString password() const = 0; // MaskEdit1
    // SpinEdit1, read by the number field's rule: a text that is not a whole number gives 0.
    virtual qint32 timeOut1() const = 0;
    virtual qint32 timeOut2() const = 0; // SpinEdit2
    // [Setup] SshAlgorithms as the file holds it; empty without one (the defaults).
    virtual QString sshAlgorithms() const { return {}; }
};

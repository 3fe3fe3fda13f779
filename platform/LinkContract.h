// What both links to the router keep alike: how much one readable event takes, and how a close
// runs the disconnection handler.
#pragma once

#include <QtGlobal>
#include <functional>

// One readable event takes at most this much, so that a router streaming faster than the
// program drains cannot grow the buffer without bound; the rest comes with the next event.
inline constexpr qsizetype maxReadPerEvent = 1 << 20;

// The close of an open connection: the disconnection handler runs inside the close, and the
// connection is released after it, unless the handler began a new connection meanwhile (a
// release or an open moves generation on). The close moves it on first, so that a data,
// disconnection or failure event already posted for this connection is dropped.
template <class Release>
void closeInsideHandler(quint64& generation, const std::function<void()>& onDisconnect,
                        Release release)
{
    const quint64 closing = ++generation;
    struct ReleaseAfter {
        quint64& generation;
        quint64 closing;
        Release& release;
        ~ReleaseAfter()
        {
            if (generation == closing)
                release();
        }
    } releaseAfter{generation, closing, release};
    if (onDisconnect)
        onDisconnect();
}

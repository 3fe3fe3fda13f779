// Whether the peer of a connection someone else reads has hung up, told without reading it.
#pragma once

#include <QtGlobal>

// True once the other side has closed or reset the connection (a POSIX descriptor or a Winsock
// SOCKET), even with bytes of it still waiting to be read; never consumes a byte, never waits.
bool peerHasHungUp(qintptr fd);

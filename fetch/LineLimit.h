// The limit on a line sent to the router: 255 UTF-16 code units, or nothing at all.
#pragma once

#include <QByteArray>

// A line of up to 255 characters (a double-byte character counts as one) comes back unchanged;
// a longer one comes back empty, so that nothing is sent.
QByteArray applyLineLimit(const QByteArray& line);

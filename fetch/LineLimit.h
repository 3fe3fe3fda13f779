// The limit of 255 UTF-16 code units on every line sent to the router (each console adds its own
// line end before the limit).
#pragma once

#include <QByteArray>

// A line of up to 255 characters (a double-byte character counts as one) comes back unchanged;
// a longer one comes back empty, so that nothing is sent.
QByteArray applyLineLimit(const QByteArray& line);

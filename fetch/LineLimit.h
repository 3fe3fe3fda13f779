// Lines sent to the router: their end, CR NUL, and the limit of 255 UTF-16 code units.
#pragma once

#include <QByteArray>

// A line of up to 255 characters (a double-byte character counts as one) comes back unchanged;
// a longer one comes back empty, so that nothing is sent.
QByteArray applyLineLimit(const QByteArray& line);

// A line to the router: the text and its carriage return within the limit, then, over telnet,
// the NUL that RFC 854 puts after a bare CR. A server that holds a bare CR until the next byte
// says whether it is CR LF or CR NUL would otherwise never see the line end. An SSH shell's
// terminal is no network virtual terminal: there the CR goes alone, as a key press sends it,
// since a NUL would reach the console as the first byte of the next line. Nothing when over
// the limit.
QByteArray routerLine(const QByteArray& text, bool overTelnet = true);

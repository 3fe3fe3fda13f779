// The telnet command bytes (RFC 854), by the RFC's own names, for the option reply, the filter and
// the simulator.
#pragma once

namespace Telnet {
constexpr unsigned char IAC = 255;
constexpr unsigned char DONT = 254;
constexpr unsigned char DO = 253;
constexpr unsigned char WONT = 252;
constexpr unsigned char WILL = 251;
constexpr unsigned char SB = 250;
constexpr unsigned char SE = 240;
// The terminal-type option (RFC 1091) and its subcommand IS.
constexpr unsigned char TERMINAL_TYPE = 24;
constexpr unsigned char IS = 0;
} // namespace Telnet

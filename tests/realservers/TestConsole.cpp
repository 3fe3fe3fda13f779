// A router console for the real-server tests: the login, the console commands and "show log"
// with dated lines, spoken over standard input and output as a telnet server's login program or
// an SSH server's forced command.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

struct Options {
    std::string password = "secret";
    int lines = 0; // dated lines in the log
    bool byteAtATime = false;
    int pauseMs = 0;        // >0: pauses inside the log
    int pauseEvery = 10;    // after every this many lines, in the middle of the next one
    bool printLog = false;  // print the reply to "show log" and end, for the tests' expectations
    bool noLogin = false;   // straight to the prompt: behind an SSH server, which did the login
    bool keepOnlcr = false; // the terminal still maps LF to CR LF: every CR LF leaves as CR CR LF
};

Options options;

// Under a telnet server standard input is a terminal: no echo, no output processing, so that
// every byte written is a byte on the wire. Set again before each read, as the server may change
// the terminal while it negotiates.
void rawTerminal()
{
    termios t{};
    if (tcgetattr(0, &t) != 0)
        return;
    cfmakeraw(&t);
    if (options.keepOnlcr)
        t.c_oflag |= OPOST | ONLCR;
    tcsetattr(0, TCSANOW, &t);
}

// Byte at a time: every byte a write of its own, as a slow console sends it.
void writeAll(const std::string& bytes)
{
    const size_t step = options.byteAtATime ? 1 : std::max<size_t>(bytes.size(), 1);
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = ::write(1, bytes.data() + at, std::min(step, bytes.size() - at));
        if (n <= 0)
            std::exit(0);
        at += size_t(n);
    }
}

void pause()
{
    usleep(useconds_t(options.pauseMs) * 1000);
}

// A line ends with CR or LF; an LF or NUL right after a CR belongs to it.
bool readLine(std::string& line)
{
    rawTerminal();
    line.clear();
    static bool afterCr = false;
    char c;
    while (::read(0, &c, 1) == 1) {
        if (afterCr && (c == '\n' || c == '\0')) {
            afterCr = false;
            continue;
        }
        afterCr = c == '\r';
        if (c == '\r' || c == '\n')
            return true;
        line += c;
    }
    return false;
}

std::string datedLine(int i)
{
    // One line a minute from 2026/12/01 00:00:00 on.
    const int minutes = i;
    char text[96];
    std::snprintf(text, sizeof text, "2026/12/%02d %02d:%02d:00: event %d of the test console",
                  1 + minutes / 1440, minutes / 60 % 24, minutes % 60, i + 1);
    return text;
}

void showLog()
{
    std::string chunk = "\r\n";
    for (int i = 0; i < options.lines; ++i) {
        const std::string line = datedLine(i) + "\r\n";
        if (options.pauseMs > 0 && i > 0 && i % options.pauseEvery == 0) {
            // The router falls silent in the middle of a line, as a slow link does.
            writeAll(chunk + line.substr(0, 12));
            pause();
            chunk = line.substr(12);
            continue;
        }
        chunk += line;
        if (chunk.size() >= 4096) {
            writeAll(chunk);
            chunk.clear();
        }
    }
    writeAll(chunk + "\r\n> ");
}

void parse(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--password")
            options.password = value;
        else if (name == "--lines")
            options.lines = std::atoi(value);
        else if (name == "--byte-at-a-time")
            options.byteAtATime = std::atoi(value) != 0;
        else if (name == "--pause-ms")
            options.pauseMs = std::atoi(value);
        else if (name == "--print-log")
            options.printLog = std::atoi(value) != 0;
        else if (name == "--no-login")
            options.noLogin = std::atoi(value) != 0;
        else if (name == "--keep-onlcr")
            options.keepOnlcr = std::atoi(value) != 0;
        else if (name == "--pause-every")
            options.pauseEvery = std::max(1, std::atoi(value));
    }
}

} // namespace

int main(int argc, char** argv)
{
    parse(argc, argv);
    if (options.printLog) {
        options.pauseMs = 0;
        showLog();
        return 0;
    }
    rawTerminal();
    std::string line;
    for (int tries = 0; !options.noLogin; ++tries) {
        if (tries == 3)
            return 0;
        writeAll("\r\nPassword: ");
        if (!readLine(line))
            return 0;
        if (line == options.password)
            break;
    }
    writeAll("\r\nTest console\r\n> ");
    while (readLine(line)) {
        if (line == "show log")
            showLog();
        else if (line == "exit")
            return 0;
        else if (line.empty() || line.rfind("console ", 0) == 0)
            writeAll("\r\n> ");
        else
            writeAll("\r\nError: Invalid command name\r\n> ");
    }
    return 0;
}

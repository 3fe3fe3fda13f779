// The profile file's cases as tables, shared by the tests of our reader and of the system's.
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>
#include <vector>

using Bytes = std::optional<QByteArray>;

struct ReadCase {
    const char* name;
    QByteArray text;
    QByteArray section;
    QByteArray key;
    Bytes value;
};

// File contents -> the value found for section and key.
inline std::vector<ReadCase> profileReadCases()
{
    const QByteArray kana("\x83\x41", 2);  // a double-byte character with trail byte "A"
    const QByteArray small("\x83\x61", 2); // the same lead byte, trail byte "a"
    return {
        {"CR LF", "[Setup]\r\nIPAddress=10.0.0.1\r\n", "Setup", "IPAddress", "10.0.0.1"},
        {"LF", "[Setup]\nIPAddress=10.0.0.1\n", "Setup", "IPAddress", "10.0.0.1"},
        {"no final line end", "[Setup]\r\nA=1", "Setup", "A", "1"},
        {"names without case", "[sETUP]\r\nipaddress=x\r\n", "Setup", "IPAddress", "x"},
        {"blanks trimmed", " \t[ Setup ] \r\n  IPAddress \t=  a b \t\r\n", "Setup", "IPAddress",
         "a b"},
        {"text after the header", "[Setup] ; main\r\nA=1\r\n", "Setup", "A", "1"},
        {"double quotes", "[Setup]\r\nA= \" x \" \r\n", "Setup", "A", " x "},
        {"single quotes", "[Setup]\r\nA='x'\r\n", "Setup", "A", "x"},
        {"quotes that do not match", "[Setup]\r\nA=\"x'\r\n", "Setup", "A", "\"x'"},
        {"a lone quote", "[Setup]\r\nA=\"\r\n", "Setup", "A", "\""},
        {"empty value", "[Setup]\r\nA=\r\n", "Setup", "A", ""},
        {"equals signs in the value", "[Setup]\r\nP=ab==\r\n", "Setup", "P", "ab=="},
        {"no equals sign", "[Setup]\r\nA\r\n", "Setup", "A", std::nullopt},
        {"comment", "[Setup]\r\n;A=1\r\n", "Setup", "A", std::nullopt},
        {"first key wins", "[Setup]\r\nA=1\r\na=2\r\n", "Setup", "A", "1"},
        {"first section wins", "[Setup]\r\nA=1\r\n[setup]\r\nB=2\r\n", "Setup", "B", std::nullopt},
        {"other section", "[Other]\r\nA=1\r\n[Setup]\r\n", "Setup", "A", std::nullopt},
        {"before any section", "A=1\r\n[Setup]\r\n", "Setup", "A", std::nullopt},
        {"header without bracket", "[Setup\r\nA=1\r\n", "Setup", "A", std::nullopt},
        {"missing section", "", "Setup", "A", std::nullopt},
        {"trail byte never folded", "[Setup]\r\n" + small + "=1\r\n", "Setup", kana, std::nullopt},
        {"double-byte name", "[Setup]\r\n" + kana + "=1\r\n", "Setup", kana, "1"},
    };
}

struct WriteCase {
    const char* name;
    QByteArray before;
    QByteArray key;
    QByteArray value;
    Bytes after; // nothing: the write is refused
};

// File before -> one key written in "Setup" -> file after.
inline std::vector<WriteCase> profileWriteCases()
{
    return {
        {"new file", "", "A", "1", "[Setup]\r\nA=1\r\n"},
        {"in place", "[Setup]\r\nA=1\r\nB=2\r\n", "A", "9", "[Setup]\r\nA=9\r\nB=2\r\n"},
        {"own spelling and other lines kept",
         "; head\r\n[setup]\r\n  ipaddress = \"x\" \r\n; n\r\n", "IPAddress", "y",
         "; head\r\n[setup]\r\nipaddress=y\r\n; n\r\n"},
        {"added at the end of its section", "[Setup]\r\nA=1\r\n\r\n[Other]\r\nB=2\r\n", "B", "3",
         "[Setup]\r\nA=1\r\nB=3\r\n\r\n[Other]\r\nB=2\r\n"},
        {"section added at the end", "[Other]\r\nB=2\r\n", "B", "3",
         "[Other]\r\nB=2\r\n[Setup]\r\nB=3\r\n"},
        {"section added after a last line without end", "[Other]\r\nB=2", "B", "3",
         "[Other]\r\nB=2\r\n[Setup]\r\nB=3\r\n"},
        {"key added after a last line without end", "[Setup]\r\nA=1", "B", "3",
         "[Setup]\r\nA=1\r\nB=3\r\n"},
        // A last line that ends in a lone CR already reads as ended: only its LF is missing.
        {"key added after a last line ending in CR", "[Setup]\r\nA=1\r", "B", "v",
         "[Setup]\r\nA=1\r\nB=v\r\n"},
        {"key added after a section header ending in CR", "[Setup]\r", "B", "v",
         "[Setup]\r\nB=v\r\n"},
        {"section added after a last line ending in CR", "[Other]\r\nu=p1\r", "B", "v",
         "[Other]\r\nu=p1\r\n[Setup]\r\nB=v\r\n"},
        {"only the first match changes", "[Setup]\r\nA=1\r\nA=2\r\n", "A", "9",
         "[Setup]\r\nA=9\r\nA=2\r\n"},
        {"LF lines kept", "[Setup]\nA=1\nB=2\n", "A", "9", "[Setup]\nA=9\r\nB=2\n"},
        {"a key without value gets one", "[Setup]\r\nA\r\n", "A", "1", "[Setup]\r\nA=1\r\n"},
        {"comment looking like the key", "[Setup]\r\n;A=1\r\n", "A", "2",
         "[Setup]\r\n;A=1\r\nA=2\r\n"},
        {"empty value", "[Setup]\r\nA=1\r\n", "A", "", "[Setup]\r\nA=\r\n"},
        {"value with a line end refused", "[Setup]\r\n", "A", "x\r\nB=1", std::nullopt},
        {"key with an equals sign refused", "[Setup]\r\n", "A=B", "1", std::nullopt},
    };
}

struct IntCase {
    const char* name;
    QByteArray line;
    qint32 value;
};

// One "N" line in "Setup" -> the integer read with the default 77.
inline std::vector<IntCase> profileIntCases()
{
    return {
        {"decimal", "N=3000", 3000},
        {"minus", "N=-5", -5},
        {"plus", "N=+7", 7},
        {"zero", "N=0", 0},
        {"leading digits count", "N=12abc", 12},
        {"no digits", "N=abc", 0},
        {"no hexadecimal", "N=0x10", 0},
        {"blanks and quotes", "N = \"42\" ", 42},
        {"lowest", "N=-2147483648", -2147483647 - 1},
        {"beyond 32 bits wraps", "N=4294967297", 1},
        {"empty value gives the default", "N=", 77},
        {"missing key gives the default", "M=1", 77},
    };
}

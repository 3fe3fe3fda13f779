// The two ways of reading the same transfer, each run as a process of its own by the driver.
#pragma once

#include <QtGlobal>

// What both cases wait for and send; the driver's router is set up with the same.
inline constexpr char routerPassword[] = "pw";
inline constexpr int benchTimeOut1 = 3000;
inline constexpr int benchTimeOut2 = 50;

// Both print one line "result SESSION_MS LOG_MS MERGE_MS BYTES START_MB" and exit 0 on a good
// fetch: SESSION_MS from the start to the log in hand, LOG_MS from "show log" going out to the
// log in hand, MERGE_MS the merge into Kelmora.txt (0 for the raw read), BYTES the log received,
// START_MB the process's peak memory just before the start.

// The real main window, started as the user starts it; the trace window exists but stays hidden.
int runFormCase(int argc, char** argv, quint16 port);
// A socket that holds the same conversation and only reads.
int runRawCase(int argc, char** argv, quint16 port, int negotiationBytes);

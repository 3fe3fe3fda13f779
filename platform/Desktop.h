// How the program meets the desktop it runs on: display, fonts and the unattended run's console.
#pragma once

#include <QString>

// Before the application object: POSIX with no display at all draws off screen (a scheduler's
// run); Windows always has its desktop, so nothing happens there.
void prepareDisplay();

// The window font, "ＭＳ Ｐゴシック" where the system has it, else a proportional Japanese font;
// and the trace's fixed-pitch one, "ＭＳ ゴシック" where present. On Linux the IPA fonts, which
// keep the metrics the layout was drawn for.
QString uiFontFamily();
QString fixedFontFamily();

// One line for whoever started an unattended run: standard error on POSIX; on Windows the
// standard error handle when the starter gave one, else the console of the parent process, if
// it has one (a window program has none of its own).
void printOutcomeLine(const QString& line);

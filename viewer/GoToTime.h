// Ctrl+G: the date and time to go to, as the log writes it ("2026/12/01 10:00:00"); the time may
// stop after the date, the hour or the minutes.
#pragma once

#include <QString>

class QWidget;

// Seconds as LineKind::stampTime counts them, or 0 for a text that is no date and time.
quint32 parseGoToTime(const QString& text);

// Asks for the time, suggesting current (0: none); 0 when cancelled or not a time.
quint32 askGoToTime(QWidget* parent, quint32 current, QString* typed);

// Ctrl+G: the date and time to go to, as the log writes it ("2026/12/01 10:00:00"); the time may
// stop after the date, the hour or the minutes.
#pragma once

#include <QString>

class QWidget;

// Seconds as LineKind::stampTime counts them, or 0 for a text that is no date and time: not of
// the form, a date the calendar does not have (2025/02/30, 2025/02/29, 2026/13/45), a time past
// 23:59:59, or before 1970.
quint32 parseGoToTime(const QString& text);

// Asks for the time, suggesting current (0: none); 0 when cancelled or not a time.
quint32 askGoToTime(QWidget* parent, quint32 current, QString* typed);

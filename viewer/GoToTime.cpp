// The text is checked as a date of the calendar (no 30 February, 29 February only in a leap year),
// then filled up to a whole stamp and read by the same rule as the log's own stamps.
#include "viewer/GoToTime.h"

#include "viewer/LineKind.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QInputDialog>
#include <QRegularExpression>
#include <QTimeZone>

quint32 parseGoToTime(const QString& text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})(?:[ "
                       "T]+(\\d{1,2})(?::(\\d{1,2})(?::(\\d{1,2}))?)?)?\\s*$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return 0;
    auto part = [&m](int i) { return m.captured(i).isEmpty() ? 0 : m.captured(i).toInt(); };
    // The stamp's own rule lets a day 31 through in every month; a date to go to must exist.
    if (!QDate::isValid(part(1), part(2), part(3)) || !QTime::isValid(part(4), part(5), part(6)))
        return 0;
    const QString stamp = QStringLiteral("%1/%2/%3 %4:%5:%6")
                              .arg(part(1), 4, 10, QLatin1Char('0'))
                              .arg(part(2), 2, 10, QLatin1Char('0'))
                              .arg(part(3), 2, 10, QLatin1Char('0'))
                              .arg(part(4), 2, 10, QLatin1Char('0'))
                              .arg(part(5), 2, 10, QLatin1Char('0'))
                              .arg(part(6), 2, 10, QLatin1Char('0'));
    return LineKind::stampTime(stamp.toLatin1());
}

quint32 askGoToTime(QWidget* parent, quint32 current, QString* typed)
{
    const QString suggestion = current ? QDateTime::fromSecsSinceEpoch(current, QTimeZone::utc())
                                             .toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))
                                       : QString();
    bool ok = false;
    *typed = QInputDialog::getText(
        parent, QCoreApplication::translate("GoToTime", "Go to date and time"),
        QCoreApplication::translate("GoToTime", "Date and time (YYYY/MM/DD hh:mm:ss; the time "
                                                "may be left out):"),
        QLineEdit::Normal, suggestion, &ok);
    return ok ? parseGoToTime(*typed) : 0;
}

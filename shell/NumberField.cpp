// The number field: a plain text field whose value is read when it is needed, never corrected.
#include "shell/NumberField.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QWheelEvent>
#include <limits>

NumberField::NumberField(QWidget* parent) : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setAccelerated(false);
    // The wheel neither takes the focus nor turns a field the user is not working in: scrolling
    // over the window must not change a wait.
    setFocusPolicy(Qt::StrongFocus);
    setValue(0);
}

qint32 NumberField::readWholeNumber(const QString& text)
{
    QString t = text.trimmed();
    if (t.startsWith(u'+'))
        t.remove(0, 1);
    if (t.isEmpty())
        return 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        QChar c = t.at(i);
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == u'-'))
            return 0;
    }
    bool ok = false;
    qlonglong v = t.toLongLong(&ok);
    if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        return 0;
    return static_cast<qint32>(v);
}

bool NumberField::isAllowedText(const QString& text)
{
    const QChar decimal = QLocale().decimalPoint().at(0);
    for (QChar c : text) {
        bool ok = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == decimal || c == u'.';
        if (!ok)
            return false;
    }
    return true;
}

qint32 NumberField::value() const
{
    return readWholeNumber(lineEdit()->text());
}

void NumberField::setValue(qint32 value)
{
    lineEdit()->setText(QString::number(value));
}

void NumberField::stepBy(int steps)
{
    qlonglong next = static_cast<qlonglong>(value()) + steps;
    next = std::clamp<qlonglong>(next, std::numeric_limits<qint32>::min(),
                                 std::numeric_limits<qint32>::max());
    setValue(static_cast<qint32>(next));
    lineEdit()->selectAll();
}

QValidator::State NumberField::validate(QString& input, int&) const
{
    return isAllowedText(input) ? QValidator::Acceptable : QValidator::Invalid;
}

void NumberField::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled NumberField::stepEnabled() const
{
    return StepUpEnabled | StepDownEnabled;
}

void NumberField::keyPressEvent(QKeyEvent* event)
{
    // Enter does nothing in the field and goes nowhere else.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void NumberField::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QAbstractSpinBox::wheelEvent(event);
}

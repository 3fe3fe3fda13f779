// The number field: a plain text field whose value is read when it is needed, never corrected.
#include "shell/NumberField.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <limits>

NumberField::NumberField(QWidget* parent) : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setAccelerated(false);
    // The wheel neither takes the focus nor turns a field the user is not working in: scrolling
    // over the window must not change a wait.
    setFocusPolicy(Qt::StrongFocus);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { fitText(); });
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

QValidator::State NumberField::check(const QString& text) const
{
    if (text.isEmpty())
        return QValidator::Intermediate;
    if (text.size() > 10 || text.at(0) == u'0')
        return QValidator::Invalid;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return QValidator::Invalid;
    }
    const qlonglong v = text.toLongLong();
    if (v > maximum_)
        return QValidator::Invalid;
    // Below the range only on the way to a larger number, as "1" is on the way to "10".
    return v < minimum_ ? QValidator::Intermediate : QValidator::Acceptable;
}

qint32 NumberField::value() const
{
    return readWholeNumber(lineEdit()->text());
}

void NumberField::setValue(qint32 value)
{
    lineEdit()->setText(QString::number(value));
}

void NumberField::setRange(qint32 minimum, qint32 maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
    fitText();
}

void NumberField::setRangeText(const QString& text)
{
    rangeText_ = text;
    setToolTip(text);
}

// The field keeps its place and size in the window; a text too long for it (3600000, the
// largest wait) gives way instead, a pixel at a time, so that it is never shown as its last six
// digits. A text that fits keeps the window's font.
void NumberField::fitText()
{
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QRect place =
        style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
    // QLineEdit's own margin on either side and its cursor.
    const int room = place.width() - 2 * 2 - 1;
    const QString shown = lineEdit()->text();
    QFont text = font();
    const int largest = QFontInfo(font()).pixelSize();
    for (int size = largest; size > 6; --size) {
        text.setPixelSize(size);
        if (QFontMetrics(text).horizontalAdvance(shown) <= room)
            break;
    }
    lineEdit()->setFont(text);
}

void NumberField::resizeEvent(QResizeEvent* event)
{
    QAbstractSpinBox::resizeEvent(event);
    fitText();
}

void NumberField::changeEvent(QEvent* event)
{
    QAbstractSpinBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitText();
}

void NumberField::stepBy(int steps)
{
    // A value from outside the range (the settings file's) steps into it.
    qlonglong next = static_cast<qlonglong>(value()) + steps;
    next = std::clamp<qlonglong>(next, minimum_, maximum_);
    setValue(static_cast<qint32>(next));
    lineEdit()->selectAll();
}

QValidator::State NumberField::validate(QString& input, int&) const
{
    const QValidator::State state = check(input);
    if (state == QValidator::Invalid)
        refusedNow_ = true;
    return state;
}

void NumberField::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled NumberField::stepEnabled() const
{
    const qint32 v = value();
    StepEnabled enabled = StepNone;
    if (v < maximum_)
        enabled |= StepUpEnabled;
    if (v > minimum_)
        enabled |= StepDownEnabled;
    return enabled;
}

void NumberField::keyPressEvent(QKeyEvent* event)
{
    // Enter does nothing in the field and goes nowhere else.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    refusedNow_ = false;
    QAbstractSpinBox::keyPressEvent(event);
    if (refusedNow_) {
        refusedNow_ = false;
        if (!rangeText_.isEmpty())
            QToolTip::showText(mapToGlobal(QPoint(0, height())), rangeText_, this);
        emit refused(rangeText_);
    }
}

void NumberField::wheelEvent(QWheelEvent* event)
{
    if (!hasFocus()) {
        event->ignore();
        return;
    }
    QAbstractSpinBox::wheelEvent(event);
}

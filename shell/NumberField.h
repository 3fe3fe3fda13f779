// A number field with up/down buttons: whole numbers in a range, step 1, text read by a fixed rule.
#pragma once

#include <QAbstractSpinBox>

class NumberField : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit NumberField(QWidget* parent = nullptr);

    // The text read as a whole number; anything that is not one (letters, a fraction, out of
    // the 32-bit range) reads 0.
    qint32 value() const;
    // Shows any value, in the range or not (a settings file may hold one that is not).
    void setValue(qint32 value);
    // What typing and the buttons may put in; the value shown is left as it is.
    void setRange(qint32 minimum, qint32 maximum);

    static qint32 readWholeNumber(const QString& text);
    // Typing takes digits only, without leading zeros, up to the largest number of the range;
    // the empty field is allowed on the way to a new number. Everything else is refused.
    QValidator::State check(const QString& text) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    StepEnabled stepEnabled() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Positive whole numbers until a range is set.
    qint32 minimum_ = 1;
    qint32 maximum_ = 2147483647;
};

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
    // What typing and the buttons may put in; the value shown is left as it is. A text longer
    // than the field has room for (the largest of the range) is drawn smaller, so that it shows
    // whole.
    void setRange(qint32 minimum, qint32 maximum);
    // The words that say the range: the field's tooltip, and shown at the field whenever a key
    // or a paste is refused, so that a refusal is never silent.
    void setRangeText(const QString& text);

    static qint32 readWholeNumber(const QString& text);
    // Typing takes digits only, without leading zeros, up to the largest number of the range;
    // the empty field is allowed on the way to a new number. Everything else is refused.
    QValidator::State check(const QString& text) const;

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    StepEnabled stepEnabled() const override;

signals:
    // Typing or a paste was refused; text is the range's words.
    void refused(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The largest pixel size, up to the field's own font's, at which the text shown fits into
    // its place.
    void fitText();

    QString rangeText_;
    mutable bool refusedNow_ = false;
    // Positive whole numbers until a range is set.
    qint32 minimum_ = 1;
    qint32 maximum_ = 2147483647;
};

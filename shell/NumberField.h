// A number field with up/down buttons: unbounded whole numbers, step 1, text read by a fixed rule.
#pragma once

#include <QAbstractSpinBox>

class NumberField : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit NumberField(QWidget* parent = nullptr);

    // The text read as a whole number; anything that is not one (letters, a fraction, out of
    // the 32-bit range) reads 0.
    qint32 value() const;
    void setValue(qint32 value);

    static qint32 readWholeNumber(const QString& text);
    // Typing takes digits, "+", "-" and the decimal separator; everything else is refused.
    static bool isAllowedText(const QString& text);

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    StepEnabled stepEnabled() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

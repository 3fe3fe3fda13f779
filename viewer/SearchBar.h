// The search row: the text, plain or regular expression, with or without case, the counts,
// Previous and Next, and "Matching lines only".
#pragma once

#include "viewer/Search.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

class SearchBar : public QWidget {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);
    SearchQuery query() const;
    bool matchingOnly() const;
    void setStatus(const QString& text, bool problem = false);
    void focusText();
    QLineEdit* textField() const { return text_; }

signals:
    void queryChanged(); // a short while after typing stops, or at once on Enter
    void next();
    void previous();
    void matchingOnlyChanged(bool on);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // Short labels where the full ones do not fit: the row keeps every control at any width.
    void setNarrow(bool narrow);
    void connectControls();
    int wideWidth() const;

    bool narrow_ = false;
    QLineEdit* text_;
    QCheckBox* regex_;
    QCheckBox* caseSensitive_;
    QCheckBox* matchingOnly_;
    QToolButton* previous_;
    QToolButton* next_;
    QLabel* status_;
    QTimer* typing_;
};

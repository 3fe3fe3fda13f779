// The fields of the search row and when a new search starts.
#include "viewer/SearchBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

SearchBar::SearchBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("searchText"));
    text_->setPlaceholderText(tr("Search (Ctrl+F): an address, PPPoE, a date…"));
    text_->setClearButtonEnabled(true);
    text_->setMinimumWidth(260);
    regex_ = new QCheckBox(tr("Regular expression"), this);
    regex_->setObjectName(QStringLiteral("searchRegex"));
    caseSensitive_ = new QCheckBox(tr("Match case"), this);
    caseSensitive_->setObjectName(QStringLiteral("searchCase"));
    previous_ = new QToolButton(this);
    previous_->setText(tr("Previous"));
    previous_->setToolTip(tr("Previous match (Shift+F3)"));
    next_ = new QToolButton(this);
    next_->setText(tr("Next"));
    next_->setToolTip(tr("Next match (F3)"));
    matchingOnly_ = new QCheckBox(tr("Matching lines only"), this);
    matchingOnly_->setObjectName(QStringLiteral("matchingOnly"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("searchStatus"));
    status_->setMinimumWidth(220);
    for (QWidget* w : std::initializer_list<QWidget*>{text_, regex_, caseSensitive_, previous_,
                                                      next_, matchingOnly_, status_})
        row->addWidget(w);
    row->setStretch(0, 1);
    row->setStretch(6, 1);

    typing_ = new QTimer(this);
    typing_->setSingleShot(true);
    typing_->setInterval(300);
    connect(typing_, &QTimer::timeout, this, &SearchBar::queryChanged);
    connect(text_, &QLineEdit::textEdited, typing_, qOverload<>(&QTimer::start));
    connect(text_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t.isEmpty()) // the clear button
            typing_->start(0);
    });
    connect(text_, &QLineEdit::returnPressed, this, [this] {
        if (typing_->isActive()) {
            typing_->stop();
            emit queryChanged();
        } else {
            emit next();
        }
    });
    connect(regex_, &QCheckBox::toggled, this, &SearchBar::queryChanged);
    connect(caseSensitive_, &QCheckBox::toggled, this, &SearchBar::queryChanged);
    connect(matchingOnly_, &QCheckBox::toggled, this, &SearchBar::matchingOnlyChanged);
    connect(next_, &QToolButton::clicked, this, &SearchBar::next);
    connect(previous_, &QToolButton::clicked, this, &SearchBar::previous);
}

SearchQuery SearchBar::query() const
{
    return {text_->text(), regex_->isChecked(), caseSensitive_->isChecked()};
}

bool SearchBar::matchingOnly() const
{
    return matchingOnly_->isChecked();
}

void SearchBar::setStatus(const QString& text, bool problem)
{
    status_->setText(text);
    status_->setStyleSheet(problem ? QStringLiteral("color: #b00020") : QString());
}

void SearchBar::focusText()
{
    text_->setFocus(Qt::ShortcutFocusReason);
    text_->selectAll();
}

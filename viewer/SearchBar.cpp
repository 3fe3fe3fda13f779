// The fields of the search row and when a new search starts.
#include "viewer/SearchBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>

// Lays out the search row and turns what the user does there into signals; it runs no search
// itself. A listener told by queryChanged reads the fields through query(), and hands its result
// text back through setStatus(). The labels have a full and a short form: on each resize the width
// is compared with wideWidth(), and setNarrow() swaps them. The full form of the check boxes is
// kept in their tooltips, so these must be set before setNarrow() or wideWidth() is used.
SearchBar::SearchBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("searchText"));
    text_->setPlaceholderText(tr("Search (Ctrl+F): an address, PPPoE, a date…"));
    text_->setClearButtonEnabled(true);
    text_->setMinimumWidth(140);
    regex_ = new QCheckBox(this);
    regex_->setToolTip(tr("Regular expression"));
    regex_->setObjectName(QStringLiteral("searchRegex"));
    caseSensitive_ = new QCheckBox(this);
    caseSensitive_->setToolTip(tr("Match case"));
    caseSensitive_->setObjectName(QStringLiteral("searchCase"));
    previous_ = new QToolButton(this);
    previous_->setText(tr("Previous"));
    previous_->setToolTip(tr("Previous match (Shift+F3)"));
    next_ = new QToolButton(this);
    next_->setText(tr("Next"));
    next_->setToolTip(tr("Next match (F3)"));
    matchingOnly_ = new QCheckBox(this);
    matchingOnly_->setToolTip(tr("Matching lines only"));
    matchingOnly_->setObjectName(QStringLiteral("matchingOnly"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("searchStatus"));
    // The counts take what room is left; the whole text is in the tooltip.
    status_->setMinimumWidth(0);
    // Ignored keeps a long status text from asking for more width and pushing the row wider.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (QWidget* w : std::initializer_list<QWidget*>{text_, regex_, caseSensitive_, previous_,
                                                      next_, matchingOnly_, status_})
        row->addWidget(w);
    // The indexes follow the list above: 0 is the text field and 6 the status, and the two share
    // the spare width equally.
    row->setStretch(0, 1);
    row->setStretch(6, 1);
    // The row may be made as narrow as its short labels allow, whichever labels show now.
    setNarrow(true);
    // Taken while the short labels are set. An explicit minimum overrides the size hint in a
    // layout, so the full labels cannot stop the row from shrinking to the width where setNarrow()
    // shortens them.
    for (QWidget* w :
         std::initializer_list<QWidget*>{regex_, caseSensitive_, previous_, next_, matchingOnly_})
        w->setMinimumWidth(w->sizeHint().width());
    setNarrow(false);
    connectControls();
}

// When a search starts: a short while after typing stops, at once on Enter, a box or the clear
// button; Enter again goes on to the next match.
void SearchBar::connectControls()
{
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
        // A running timer means that the last edit has not been announced yet. It is stopped
        // first, or its timeout would announce the same query a second time.
        if (typing_->isActive()) {
            typing_->stop();
            emit queryChanged();
        } else {
            emit next();
        }
    });
    connect(regex_, &QCheckBox::toggled, this, &SearchBar::queryChanged);
    connect(caseSensitive_, &QCheckBox::toggled, this, &SearchBar::queryChanged);
    // This box is no part of SearchQuery, so it has a signal of its own and does not cause a new
    // search here.
    connect(matchingOnly_, &QCheckBox::toggled, this, &SearchBar::matchingOnlyChanged);
    connect(next_, &QToolButton::clicked, this, &SearchBar::next);
    connect(previous_, &QToolButton::clicked, this, &SearchBar::previous);
}

SearchQuery SearchBar::query() const
{
    // In the field order of SearchQuery; the two bools could be swapped without an error from the
    // compiler.
    return {text_->text(), regex_->isChecked(), caseSensitive_->isChecked()};
}

bool SearchBar::matchingOnly() const
{
    return matchingOnly_->isChecked();
}

void SearchBar::setStatus(const QString& text, bool problem)
{
    status_->setText(text);
    status_->setToolTip(text);
    // An empty style sheet takes the red of an earlier problem away again.
    status_->setStyleSheet(problem ? QStringLiteral("color: #b00020") : QString());
}

// Does not depend on the labels showing now. If it did, shortening them would lower the limit, and
// the row could flip between its two forms at one width.
int SearchBar::wideWidth() const
{
    // The full labels' room, measured from the texts themselves, and some for the counts.
    const QFontMetrics fm = fontMetrics();
    // Seven widgets have six gaps between them, and the 12 matches the left and right margins of
    // 6. With a spacing of 6 the sum starts at 140 + 160 + 12 + 36 = 348.
    int w = text_->minimumWidth() + 160 + 12 + 6 * layout()->spacing();
    for (const QCheckBox* box : {regex_, caseSensitive_, matchingOnly_})
        w += fm.horizontalAdvance(box->toolTip()) + 28;
    // The tooltips of these two name the shortcut as well, so the label texts are measured
    // instead; they must stay the same as in setNarrow().
    for (const QToolButton* b : {previous_, next_})
        w += fm.horizontalAdvance(b == previous_ ? tr("Previous") : tr("Next")) + 16;
    return w;
}

void SearchBar::setNarrow(bool narrow)
{
    // Skips needless relabelling on every resize. An empty label means that none has been set yet,
    // so the first call goes through whatever narrow_ holds.
    if (narrow == narrow_ && !regex_->text().isEmpty())
        return;
    narrow_ = narrow;
    regex_->setText(narrow ? QStringLiteral(".*") : regex_->toolTip());
    caseSensitive_->setText(narrow ? QStringLiteral("Aa") : caseSensitive_->toolTip());
    matchingOnly_->setText(narrow ? tr("Only", "short for: matching lines only")
                                  : matchingOnly_->toolTip());
    previous_->setText(narrow ? QStringLiteral("◀") : tr("Previous"));
    next_->setText(narrow ? QStringLiteral("▶") : tr("Next"));
}

void SearchBar::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // With a wideWidth() of 700, a width of 699 gets the short labels and 700 the full ones.
    setNarrow(width() < wideWidth());
}

void SearchBar::focusText()
{
    text_->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it.
    text_->selectAll();
}

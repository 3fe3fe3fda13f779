// The search for an awaited text in a receive buffer that only grows between two emptyings.
#pragma once

#include <QByteArray>

// Finds the first occurrence of a pattern without rescanning what an earlier call has searched:
// each call looks at the bytes added since, plus the pattern's length less one before them, in
// case an occurrence straddles the two. Call reset() whenever the buffer is emptied.
class AwaitSearch {
public:
    explicit AwaitSearch(QByteArray pattern);

    // The position of the first occurrence in text, or -1. text must be the text of the previous
    // call with bytes appended (a shorter text counts as a fresh buffer).
    qsizetype find(const QByteArray& text);
    void reset();

    const QByteArray& pattern() const { return pattern_; }

private:
    QByteArray pattern_;
    qsizetype searched_ = 0; // length of the text at the last miss
    qsizetype found_ = -1;
};

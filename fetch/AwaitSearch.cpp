// Incremental search: a 10 MB log arriving in small pieces is searched once, not once per piece.
#include "fetch/AwaitSearch.h"

AwaitSearch::AwaitSearch(QByteArray pattern) : pattern_(std::move(pattern))
{
    Q_ASSERT(!pattern_.isEmpty());
}

qsizetype AwaitSearch::find(const QByteArray& text)
{
    if (text.size() < searched_ || (found_ >= 0 && text.size() < found_ + pattern_.size()))
        reset();
    if (found_ >= 0)
        return found_;
    // An occurrence that ends in the new bytes starts at most pattern length - 1 bytes before them.
    const qsizetype from = qMax(qsizetype(0), searched_ - pattern_.size() + 1);
    found_ = text.indexOf(pattern_, from);
    if (found_ < 0)
        searched_ = text.size();
    return found_;
}

void AwaitSearch::reset()
{
    searched_ = 0;
    found_ = -1;
}

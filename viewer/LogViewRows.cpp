// The list over merged rows: which log and line each row is, and the routers' column.
#include "viewer/LogView.h"

#include "viewer/Search.h"

#include <QPainter>

#include <algorithm>

void LogView::setMergedContent(const MergedContent* content,
                               std::shared_ptr<const LineMatcher> matcher)
{
    merged_ = content;
    matcher_ = std::move(matcher);
    rowBytes_.clear();
    rowsChanged();
}

qint64 LogView::rowCount() const
{
    if (merged_)
        return merged_->rows ? merged_->rows->rowCount() : 0;
    return rows_ ? rows_->rowCount() : 0;
}

bool LogView::hasContent() const
{
    return merged_ ? merged_->rows != nullptr : index_ && reader_ && rows_;
}

std::vector<LogView::Ref> LogView::refsOf(qint64 first, qint64 last) const
{
    std::vector<Ref> refs;
    if (merged_) {
        merged_->rows->forEachRow(first, last, [&](qint64, int log, qint64 line) {
            refs.push_back({log, line});
        });
        return refs;
    }
    for (qint64 row = first; row < last; ++row)
        refs.push_back({0, rows_->lineOf(row)});
    return refs;
}

const LineIndex& LogView::indexOf(int log) const
{
    return merged_ ? *merged_->rows->logs()[std::size_t(log)] : *index_;
}

bool LogView::isMatch(const Ref& r) const
{
    const std::vector<quint32>* m =
        merged_ ? (std::size_t(r.log) < merged_->matches.size() ? merged_->matches[r.log] : nullptr)
                : matches_;
    return m && std::binary_search(m->begin(), m->end(), quint32(r.line));
}

bool LogView::isNew(const Ref& r) const
{
    const qint64 from = merged_ ? (std::size_t(r.log) < merged_->newFrom.size()
                                       ? merged_->newFrom[std::size_t(r.log)]
                                       : -1)
                                : newFrom_;
    return from >= 0 && r.line >= from && indexOf(r.log).kind(r.line) != KindTable::Undated;
}

// Wide enough for the names, up to ten characters; a longer one is cut with "…".
int LogView::routerWidth() const
{
    if (!merged_ || !merged_->routerColumn)
        return 0;
    int widest = 0;
    for (const QString& name : merged_->names)
        widest = qMax(widest, fontMetrics().horizontalAdvance(name));
    return qMin(widest, fontMetrics().horizontalAdvance(QLatin1Char('M')) * 10) + 16;
}

void LogView::paintRouters(QPainter& p, const std::vector<Ref>& refs, int x)
{
    const int w = routerWidth(), h = rowHeight();
    if (w == 0)
        return;
    p.fillRect(x, 0, w, viewport()->height(), palette().base());
    for (std::size_t i = 0; i < refs.size(); ++i) {
        const std::size_t log = std::size_t(refs[i].log);
        const QColor colour =
            log < merged_->colours.size() ? merged_->colours[log] : palette().color(QPalette::Mid);
        const QRect cell(x, int(i) * h, w - 4, h);
        QColor tint = colour;
        tint.setAlpha(55);
        p.fillRect(cell, tint);
        p.fillRect(QRect(cell.left(), cell.top(), 4, h), colour);
        p.setPen(palette().color(QPalette::Text));
        const QString name =
            log < std::size_t(merged_->names.size()) ? merged_->names[qsizetype(log)] : QString();
        p.drawText(cell.adjusted(7, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(name, Qt::ElideRight, cell.width() - 9));
    }
}

// Painting and moving in the list. The vertical bar counts rows, never pixels, so a million
// lines scroll like a hundred.
#include "viewer/LogView.h"

#include "trace/WindowFont.h"
#include "viewer/Cp932Table.h"
#include "viewer/Search.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

const QColor mutedHex(128, 128, 128);
const QColor hexBox(236, 236, 236);
const QColor newMark(46, 160, 67);
const QColor newBack(232, 247, 234);
const QColor matchBack(255, 244, 190);
const QColor matchMark(255, 200, 60);

} // namespace

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("logView"));
    QFont f = fixedWindowFont();
    f.setPixelSize(13);
    setFont(f);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
}

void LogView::setContent(std::shared_ptr<const LineIndex> index,
                         std::shared_ptr<const LogReader> reader, const RowMap* rows)
{
    index_ = std::move(index);
    reader_ = std::move(reader);
    rows_ = rows;
    merged_ = nullptr;
    widest_ = 0;
    rowBytes_.clear();
    rowsChanged();
}

void LogView::setNewLinesFrom(qint64 line)
{
    newFrom_ = line;
    viewport()->update();
}

void LogView::setMatches(const std::vector<quint32>* lines,
                         std::shared_ptr<const LineMatcher> matcher)
{
    matches_ = lines;
    matcher_ = lines ? std::move(matcher) : nullptr;
    viewport()->update();
}

void LogView::rowsChanged()
{
    const qint64 n = rowCount();
    if (current_ >= n)
        current_ = anchor_ = n - 1;
    updateScrollBars();
    viewport()->update();
}

int LogView::rowHeight() const
{
    return fontMetrics().height() + 2;
}

int LogView::gutterWidth() const
{
    qint64 lines = index_ && !merged_ ? index_->lineCount() : 0;
    if (merged_ && merged_->rows)
        for (const auto& index : merged_->rows->logs())
            lines = qMax(lines, index->lineCount());
    const QString widest = QString::number(qMax<qint64>(lines, 999));
    return fontMetrics().horizontalAdvance(widest) + 14;
}

qint64 LogView::topRow() const
{
    return verticalScrollBar()->value();
}

qint64 LogView::visibleRows() const
{
    return qMax(1, viewport()->height() / rowHeight());
}

void LogView::updateScrollBars()
{
    const qint64 n = rowCount();
    // Scrolled to the bottom, it stays at the bottom when the rows or the room for them change.
    QScrollBar* bar = verticalScrollBar();
    const bool atBottom = bar->value() > 0 && bar->value() >= bar->maximum();
    bar->setPageStep(int(visibleRows()));
    bar->setRange(0, int(qMax<qint64>(0, n - visibleRows())));
    if (atBottom)
        bar->setValue(bar->maximum());
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(
        0, qMax(0, widest_ + gutterWidth() + routerWidth() - viewport()->width()));
}

void LogView::setTopRow(qint64 row)
{
    verticalScrollBar()->setValue(int(row));
    emit viewChanged();
}

bool LogView::atEnd() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void LogView::scrollToEnd()
{
    updateScrollBars();
    setTopRow(verticalScrollBar()->maximum());
}

void LogView::scrollToRow(qint64 row)
{
    if (row < topRow() || row >= topRow() + visibleRows())
        setTopRow(qMax<qint64>(0, row - 3));
}

void LogView::setCurrentRow(qint64 row, bool extend)
{
    const qint64 n = rowCount();
    if (n == 0)
        return;
    current_ = qBound<qint64>(0, row, n - 1);
    if (!extend || anchor_ < 0)
        anchor_ = current_;
    scrollToRow(current_);
    viewport()->update();
    emit currentChanged(current_);
}

void LogView::selectRows(qint64 anchor, qint64 current)
{
    setCurrentRow(anchor);
    setCurrentRow(current, true);
}

std::pair<qint64, qint64> LogView::selection() const
{
    if (current_ < 0)
        return {-1, -1};
    return {qMin(anchor_, current_), qMax(anchor_, current_)};
}

qint64 LogView::rowAt(int y) const
{
    return topRow() + y / rowHeight();
}

void LogView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
    emit viewChanged();
}

void LogView::scrollContentsBy(int, int)
{
    viewport()->update();
    emit viewChanged();
}

void LogView::wheelEvent(QWheelEvent* e)
{
    const int steps = e->angleDelta().y() / 40;
    if (steps != 0 && !(e->modifiers() & Qt::ShiftModifier)) {
        setTopRow(qMax<qint64>(0, topRow() - steps));
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

void LogView::keyPressEvent(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    const qint64 n = rowCount();
    const qint64 at = qMax<qint64>(0, current_);
    if (e->matches(QKeySequence::Copy)) {
        emit copyRequested();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Down:
        setCurrentRow(at + 1, shift);
        break;
    case Qt::Key_Up:
        setCurrentRow(at - 1, shift);
        break;
    case Qt::Key_PageDown:
        setTopRow(topRow() + visibleRows());
        setCurrentRow(at + visibleRows(), shift);
        break;
    case Qt::Key_PageUp:
        setTopRow(qMax<qint64>(0, topRow() - visibleRows()));
        setCurrentRow(at - visibleRows(), shift);
        break;
    case Qt::Key_Home:
        setCurrentRow(0, shift);
        break;
    case Qt::Key_End:
        setCurrentRow(n - 1, shift);
        break;
    case Qt::Key_A:
        if (e->modifiers() & Qt::ControlModifier) {
            selectRows(0, n - 1);
            break;
        }
        [[fallthrough]];
    default:
        QAbstractScrollArea::keyPressEvent(e);
    }
}

void LogView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const qint64 row = rowAt(int(e->position().y()));
    if (hasContent() && row < rowCount())
        setCurrentRow(row, e->modifiers() & Qt::ShiftModifier);
}

void LogView::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || !hasContent())
        return;
    const int y = int(e->position().y());
    qint64 row = rowAt(qBound(0, y, viewport()->height() - 1));
    if (y < 0)
        row = topRow() - 1;
    else if (y >= viewport()->height())
        row = topRow() + visibleRows();
    setCurrentRow(row, true);
}

void LogView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    if (!hasContent())
        return;
    const int h = rowHeight();
    const int gutter = gutterWidth();
    const int dx = horizontalScrollBar()->value();
    const qint64 top = topRow();
    const qint64 last = qMin(rowCount(), top + visibleRows() + 1);
    const int before = widest_;
    const std::vector<Ref> refs = refsOf(top, last);
    fetchRows(refs);
    for (qint64 row = top; row < last; ++row)
        paintRow(p, row, refs[std::size_t(row - top)], int(row - top) * h,
                 gutter + routerWidth() - dx);
    // The gutter with the line numbers (each of its own log) stays put when the rows scroll
    // sideways, and the routers' column beside it.
    p.fillRect(0, 0, gutter - 6, viewport()->height(), palette().window());
    p.setPen(palette().color(QPalette::PlaceholderText));
    for (qint64 row = top; row < last; ++row) {
        const Ref& ref = refs[std::size_t(row - top)];
        const QRect r(0, int(row - top) * h, gutter - 10, h);
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, QString::number(ref.line + 1));
        if (isNew(ref))
            p.fillRect(gutter - 6, r.top(), 4, h, newMark);
    }
    if (merged_)
        paintRouters(p, refs, gutter);
    if (widest_ != before)
        updateScrollBars();
    if (last > top)
        emit rowsPainted();
}

void LogView::paintRow(QPainter& p, qint64 row, const Ref& ref, int y, int textX)
{
    const qint64 line = ref.line;
    const LineIndex& index = indexOf(ref.log);
    const int h = rowHeight();
    const QRect band(0, y, viewport()->width(), h);
    const auto [first, last] = selection();
    const bool selected = row >= first && row <= last && first >= 0;
    const bool isNew = this->isNew(ref);
    const bool match = isMatch(ref);
    if (selected)
        p.fillRect(band, palette().color(QPalette::Highlight));
    else if (match)
        p.fillRect(band, matchBack);
    else if (isNew)
        p.fillRect(band, newBack);
    if (row == current_ && hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Dark), 1, Qt::DotLine));
        p.drawRect(band.adjusted(0, 0, -1, -1));
    }
    p.setPen(selected ? palette().color(QPalette::HighlightedText)
                      : palette().color(QPalette::Text));
    if (index.kind(line) == KindTable::Separator) {
        paintSeparator(p, y, textX);
        return;
    }
    const qint64 start = index.lineStart(line);
    const qint64 length = index.lineNext(line) - start;
    const QByteArray bytes = rowBytes_.value(cacheKey(ref));
    QByteArrayView content = lineContent(bytes);
    const bool cut = length > PaintedBytes + 2;
    if (cut)
        content = content.first(qMin<qsizetype>(content.size(), PaintedBytes));
    const int x =
        match && matcher_ ? paintMarked(p, content, textX, y) : paintText(p, content, textX, y);
    widest_ = qMax(widest_, x - textX);
    if (cut)
        paintLength(p, length, y, selected);
}

// A line cut short says how long it is at the right edge, where it is read without scrolling.
void LogView::paintLength(QPainter& p, qint64 length, int y, bool selected)
{
    const QString text = tr("… %L1 bytes in all; Ctrl+C copies the whole line").arg(length);
    const int w = fontMetrics().horizontalAdvance(text) + 12;
    const QRect box(qMax(gutterWidth(), viewport()->width() - w), y, w, rowHeight());
    p.fillRect(box, selected ? palette().color(QPalette::Highlight) : hexBox);
    p.setPen(selected ? palette().color(QPalette::HighlightedText) : mutedHex);
    p.drawText(box, Qt::AlignCenter, text);
}

// The line with each match of the search on a stronger tint, the rest as paintText draws it.
int LogView::paintMarked(QPainter& p, QByteArrayView bytes, int x, int y)
{
    qsizetype at = 0;
    for (const auto& [begin, end] : matcher_->rangesIn(bytes)) {
        if (begin >= bytes.size())
            break;
        x = paintText(p, bytes.sliced(at, begin - at), x, y);
        const qsizetype stop = qMin(end, bytes.size());
        x = paintText(p, bytes.sliced(begin, stop - begin), x, y, true);
        at = stop;
    }
    return paintText(p, bytes.sliced(at), x, y);
}

void LogView::fetchRows(const std::vector<Ref>& refs)
{
    if (rowBytes_.size() > 4096)
        rowBytes_.clear();
    // One read of each log for all of its rows on screen.
    const int logs = merged_ ? merged_->rows->logCount() : 1;
    for (int log = 0; log < logs; ++log) {
        const LogReader* reader =
            merged_ ? (std::size_t(log) < merged_->readers.size() ? merged_->readers[log].get()
                                                                  : nullptr)
                    : reader_.get();
        const LineIndex& index = indexOf(log);
        std::vector<qint64> keys;
        std::vector<std::pair<qint64, qint64>> stretches;
        for (const Ref& r : refs) {
            if (r.log != log || rowBytes_.contains(cacheKey(r)))
                continue;
            const qint64 start = index.lineStart(r.line);
            keys.push_back(cacheKey(r));
            stretches.emplace_back(start, qMin(index.lineNext(r.line) - start, PaintedBytes + 2));
        }
        if (keys.empty() || !reader)
            continue;
        std::vector<QByteArray> got = reader->bytes(stretches);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!got[i].isEmpty() || stretches[i].second == 0) // a failed read is tried again
                rowBytes_.insert(keys[i], std::move(got[i]));
        }
    }
}

void LogView::paintSeparator(QPainter& p, int y, int textX)
{
    const int h = rowHeight();
    const int mid = y + h / 2;
    const QString label = tr(" log cleared or a gap ");
    QFont f = font();
    f.setItalic(true);
    p.setFont(f);
    const int w = p.fontMetrics().horizontalAdvance(label);
    const int labelX = textX + 40;
    p.fillRect(QRect(0, y, viewport()->width(), h), QColor(238, 238, 238));
    p.setPen(QPen(QColor(110, 110, 110), 1));
    for (int line : {mid - 2, mid + 1}) {
        p.drawLine(textX, line, labelX, line);
        p.drawLine(labelX + w, line, viewport()->width(), line);
    }
    p.setPen(QColor(70, 70, 70));
    p.drawText(QRect(labelX, y, w, h), Qt::AlignCenter, label);
    p.setFont(font());
}

// Valid text as it stands, each run of bytes that are not CP932 as hex in a muted box.
int LogView::paintText(QPainter& p, QByteArrayView bytes, int x, int y, bool mark)
{
    const QFontMetrics fm = fontMetrics();
    const int baseline = y + fm.ascent() + 1;
    const QPen textPen = p.pen();
    const int right = viewport()->width();
    Cp932Table::decodeParts(bytes, [&](const QString& text, bool invalid) {
        const int w = fm.horizontalAdvance(text);
        if (x < right && x + w > 0) {
            if (mark)
                p.fillRect(QRect(x, y + 1, invalid ? w + 6 : w, rowHeight() - 2), matchMark);
            if (invalid) {
                p.fillRect(QRect(x, y + 2, w + 4, rowHeight() - 4), hexBox);
                p.setPen(mutedHex);
                p.drawText(QPoint(x + 2, baseline), text);
                p.setPen(textPen);
            } else {
                p.drawText(QPoint(x, baseline), text);
            }
        }
        x += invalid ? w + 6 : w;
    });
    return x;
}

// The list of lines: a virtual list of uniform rows over the index (or over the rows of several
// logs merged by time), painting only the rows on screen, each decoded from its bytes as it is
// painted. Bytes that are not CP932 show as muted hex, a separator line as a break across the
// list, the lines a fetch added with a mark, and a merged row's router in a coloured column.
#pragma once

#include "platform/LogReader.h"
#include "viewer/LineIndex.h"
#include "viewer/MergedRows.h"
#include "viewer/RowMap.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QHash>
#include <QStringList>

#include <memory>
#include <vector>

// Several logs in one list: the merged rows, and per log of the merge its reader, its router's
// name and colour, its search matches and its first new line.
struct MergedContent {
    const MergedRows* rows = nullptr;
    std::vector<std::shared_ptr<const LogReader>> readers;
    QStringList names;
    std::vector<QColor> colours;
    std::vector<const std::vector<quint32>*> matches; // nullptr: none
    std::vector<qint64> newFrom;                      // -1: none
    bool routerColumn = true;
};

class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);

    // What to show; the view keeps pointers, the owner calls again whenever one changes.
    void setContent(std::shared_ptr<const LineIndex> index, std::shared_ptr<const LogReader> reader,
                    const RowMap* rows);
    // Merged rows instead (nullptr: back to one index); the view keeps the pointer and the owner
    // calls again whenever the content changes. Matches are the content's, marked by matcher.
    void setMergedContent(const MergedContent* content,
                          std::shared_ptr<const class LineMatcher> matcher = nullptr);
    const std::shared_ptr<const LineIndex>& index() const { return index_; }
    // Lines from this one on, that are not undated, carry the "new" mark; -1 for none.
    void setNewLinesFrom(qint64 line);
    // Lines to tint as matches of the search (sorted), or nullptr; matcher marks the matched
    // text inside them.
    void setMatches(const std::vector<quint32>* lines,
                    std::shared_ptr<const class LineMatcher> matcher = nullptr);
    // The rows changed in number (the index grew, a filter changed): keeps the top row.
    void rowsChanged();

    qint64 topRow() const;
    qint64 visibleRows() const;
    qint64 currentRow() const { return current_; }
    void setCurrentRow(qint64 row, bool extend = false);
    // Brings row into view, a few rows below the top when it has to scroll.
    void scrollToRow(qint64 row);
    void setTopRow(qint64 row);
    // Scrolled as far down as it goes (or nothing to scroll); scrollToEnd goes there.
    bool atEnd() const;
    void scrollToEnd();
    // The selected rows [first, last], first <= last; (-1, -1) for none.
    std::pair<qint64, qint64> selection() const;
    void selectRows(qint64 anchor, qint64 current);

    // The longest part of a line that is decoded and painted; copying takes the whole line.
    static constexpr qint64 PaintedBytes = 4096;

signals:
    void viewChanged(); // scrolled or resized: the part shown changed
    void currentChanged(qint64 row);
    void copyRequested(); // Ctrl+C in the list
    void rowsPainted();   // a paint that drew at least one row

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    struct Ref {
        int log;
        qint64 line;
    };
    qint64 rowCount() const;
    bool hasContent() const;
    // The log and line of rows [first, last), in one pass.
    std::vector<Ref> refsOf(qint64 first, qint64 last) const;
    const LineIndex& indexOf(int log) const;
    bool isMatch(const Ref& r) const;
    bool isNew(const Ref& r) const;
    static qint64 cacheKey(const Ref& r) { return qint64(r.log) << 44 | r.line; }
    int routerWidth() const;
    void paintRouters(QPainter& p, const std::vector<Ref>& refs, int x);
    int rowHeight() const;
    int gutterWidth() const;
    qint64 rowAt(int y) const;
    void updateScrollBars();
    void paintRow(QPainter& p, qint64 row, const Ref& ref, int y, int textX);
    void paintSeparator(QPainter& p, int y, int textX);
    int paintText(QPainter& p, QByteArrayView bytes, int x, int y, bool mark = false);
    int paintMarked(QPainter& p, QByteArrayView bytes, int x, int y);
    void paintLength(QPainter& p, qint64 length, int y, bool selected);

    std::shared_ptr<const LineIndex> index_;
    std::shared_ptr<const LineMatcher> matcher_;
    std::shared_ptr<const LogReader> reader_;
    const RowMap* rows_ = nullptr;
    const MergedContent* merged_ = nullptr;
    const std::vector<quint32>* matches_ = nullptr;
    qint64 newFrom_ = -1;
    qint64 current_ = -1;
    qint64 anchor_ = -1;
    int widest_ = 0; // the widest row painted so far, for the horizontal bar
    // The bytes of the lines lately on screen: a repaint reads nothing, and a scroll reads the
    // new rows in one go (on Windows the file is then opened once, not once a row).
    QHash<qint64, QByteArray> rowBytes_;
    void fetchRows(const std::vector<Ref>& refs);
};

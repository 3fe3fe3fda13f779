// One row per kind, most lines first; the checkbox state is remembered by kind key, so that a
// reload of the file keeps what was hidden. The view's own sorting stays off: it would sort and
// measure every row again on each change while the file is indexed.
#include "viewer/KindsPanel.h"

#include "viewer/Cp932Table.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Sorts by the number in the second column, not by its text, and the earlier kind first.
class KindItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 1;
        if (column == 1) {
            const qint64 a = data(1, Qt::UserRole).toLongLong();
            const qint64 b = other.data(1, Qt::UserRole).toLongLong();
            if (a != b)
                return a < b;
            // Descending order turns this round: the earlier kind still comes first.
            return data(0, Qt::UserRole + 2).toInt() > other.data(0, Qt::UserRole + 2).toInt();
        }
        return QTreeWidgetItem::operator<(other);
    }
};

// Draws the invalid bytes of a name as the list does: hex in a muted box.
class NameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const QStringList parts = index.data(KindsPanel::NamePartsRole).toStringList();
        if (index.column() != 0 || parts.isEmpty()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        const QFontMetrics fm(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor text =
            opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        p->save();
        p->setClipRect(area);
        int x = area.left() + 2;
        const int baseline = area.top() + (area.height() - fm.height()) / 2 + fm.ascent();
        for (int i = 0; i < parts.size(); ++i) {
            const int width = fm.horizontalAdvance(parts[i]);
            if (i % 2) {
                p->fillRect(QRect(x, area.top() + 2, width + 4, area.height() - 4),
                            QColor(128, 128, 128, 60));
                p->setPen(opt.palette.color(QPalette::PlaceholderText));
                p->drawText(QPoint(x + 2, baseline), parts[i]);
                x += width + 6;
            } else {
                p->setPen(text);
                p->drawText(QPoint(x, baseline), parts[i]);
                x += width;
            }
        }
        p->restore();
    }
};

// The name in runs for the delegate (empty when it is all text) and as one text with the invalid
// bytes as "\xHH", as a copy of the line gives them.
QStringList nameParts(const QByteArray& key)
{
    QStringList parts;
    bool anyInvalid = false;
    Cp932Table::decodeParts(key, [&](const QString& text, bool invalid) {
        if (invalid && parts.size() % 2 == 0)
            parts.append(QString());
        parts.append(text);
        anyInvalid = anyInvalid || invalid;
    });
    return anyInvalid ? parts : QStringList();
}

} // namespace

KindsPanel::KindsPanel(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("kindsPanel"));
    setColumnCount(2);
    setHeaderLabels({tr("Kind"), tr("Lines")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemDelegate(new NameDelegate(this));
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::Fixed);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(sortColumn_, sortOrder_);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        // The same column again turns the order round; another starts with names A to Z and
        // counts most first.
        if (column == sortColumn_)
            sortOrder_ =
                sortOrder_ == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
        else
            sortOrder_ = column == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
        sortColumn_ = column;
        header()->setSortIndicator(sortColumn_, sortOrder_);
        sortRows();
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (updating_ || column != 0)
            return;
        const QByteArray key = item->data(0, Qt::UserRole).toByteArray();
        hiddenKeys_.removeAll(key);
        if (item->checkState(0) != Qt::Checked)
            hiddenKeys_.append(key);
        emit shownChanged();
    });
}

void KindsPanel::addItems(const KindTable& kinds)
{
    for (int id = int(items_.size()); id < kinds.size(); ++id) {
        const QByteArray& key = kinds.key(quint16(id));
        auto* item = new KindItem(this);
        const QStringList parts = id > KindTable::Other ? nameParts(key) : QStringList();
        const QString name =
            parts.isEmpty() ? kinds.name(quint16(id)) : Cp932Table::decodeEscaped(key);
        item->setData(0, Qt::UserRole, key);
        item->setData(0, Qt::UserRole + 2, id);
        item->setData(0, NamePartsRole, parts);
        item->setText(0, name);
        item->setToolTip(0, name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, hiddenKeys_.contains(key) ? Qt::Unchecked : Qt::Checked);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setHidden(true); // until it has lines
        items_.push_back(item);
        counts_.push_back(0);
    }
}

// True when a count changed.
bool KindsPanel::updateCounts(const KindTable& kinds)
{
    bool changed = false;
    qint64 most = 0;
    for (int id = 0; id < kinds.size(); ++id) {
        const qint64 n = kinds.count(quint16(id));
        most = std::max(most, n);
        if (n == counts_[std::size_t(id)])
            continue;
        QTreeWidgetItem* item = items_[std::size_t(id)];
        item->setText(1, QStringLiteral("%L1").arg(n));
        item->setData(1, Qt::UserRole, n);
        if ((n == 0) != (counts_[std::size_t(id)] == 0))
            item->setHidden(n == 0);
        counts_[std::size_t(id)] = n;
        changed = true;
    }
    // The count column grows with the widest number, without measuring every row.
    const int width = fontMetrics().horizontalAdvance(QStringLiteral("%L1").arg(most)) + 16;
    if (width > countWidth_) {
        countWidth_ = std::max(width, header()->sectionSizeHint(1));
        header()->resizeSection(1, countWidth_);
    }
    return changed;
}

void KindsPanel::update(const KindTable& kinds)
{
    updating_ = true;
    if (int(items_.size()) > kinds.size() ||
        (!items_.empty() && items_[items_.size() - 1]->data(0, Qt::UserRole).toByteArray() !=
                                kinds.key(quint16(items_.size() - 1)))) {
        clear(); // another file's table
        items_.clear();
        counts_.clear();
        countWidth_ = 0;
    }
    addItems(kinds);
    const bool changed = updateCounts(kinds);
    KindColours colours(kinds);
    if (!(colours == colours_) || changed) {
        for (int id = 0; id < kinds.size(); ++id) {
            const QColor c = colours.colour(quint16(id));
            QTreeWidgetItem* item = items_[std::size_t(id)];
            if (item->data(0, Qt::DecorationRole).isNull() || !(c == colours_.colour(quint16(id))))
                item->setIcon(0, kindSwatch(c));
        }
        colours_ = std::move(colours);
        sortRows();
    }
    updating_ = false;
}

void KindsPanel::sortRows()
{
    // Sorting moves items only when their order changed; a sorted list costs one pass.
    auto before = [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return sortOrder_ == Qt::AscendingOrder ? *a < *b : *b < *a;
    };
    bool sorted = true;
    for (int i = 1; i < topLevelItemCount() && sorted; ++i)
        sorted = !before(topLevelItem(i), topLevelItem(i - 1));
    if (!sorted)
        sortItems(sortColumn_, sortOrder_);
}

std::vector<bool> KindsPanel::shown() const
{
    std::vector<bool> out(items_.size(), true);
    for (std::size_t id = 0; id < items_.size(); ++id)
        out[id] = items_[id]->checkState(0) == Qt::Checked;
    return out;
}

void KindsPanel::setShown(quint16 id, bool shown)
{
    if (id < items_.size())
        items_[id]->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
}

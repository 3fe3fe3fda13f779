// One row per kind, most lines first; the checkbox state is remembered by kind key, so that a
// reload of the file keeps what was hidden.
#include "viewer/KindsPanel.h"

#include "viewer/KindColours.h"

#include <QHeaderView>

namespace {

// Sorts by the number in the second column, not by its text.
class KindItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 1;
        if (column == 1)
            return data(1, Qt::UserRole).toLongLong() < other.data(1, Qt::UserRole).toLongLong();
        return QTreeWidgetItem::operator<(other);
    }
};

} // namespace

KindsPanel::KindsPanel(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("kindsPanel"));
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Kind"), QStringLiteral("Lines")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSortingEnabled(true);
    sortByColumn(1, Qt::DescendingOrder);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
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

void KindsPanel::update(const KindTable& kinds)
{
    updating_ = true;
    setSortingEnabled(false);
    if (int(items_.size()) > kinds.size() ||
        (!items_.empty() && items_[items_.size() - 1]->data(0, Qt::UserRole).toByteArray() !=
                                kinds.key(quint16(items_.size() - 1)))) {
        clear(); // another file's table
        items_.clear();
    }
    for (int id = int(items_.size()); id < kinds.size(); ++id) {
        auto* item = new KindItem(this);
        item->setData(0, Qt::UserRole, kinds.key(quint16(id)));
        item->setText(0, kinds.name(quint16(id)));
        item->setToolTip(0, kinds.name(quint16(id)));
        item->setIcon(0, kindSwatch(kinds, quint16(id)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, hiddenKeys_.contains(kinds.key(quint16(id))) ? Qt::Unchecked
                                                                            : Qt::Checked);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        items_.push_back(item);
    }
    for (int id = 0; id < kinds.size(); ++id) {
        const qint64 n = kinds.count(quint16(id));
        items_[std::size_t(id)]->setText(1, QStringLiteral("%L1").arg(n));
        items_[std::size_t(id)]->setData(1, Qt::UserRole, n);
        items_[std::size_t(id)]->setHidden(n == 0);
    }
    setSortingEnabled(true);
    updating_ = false;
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

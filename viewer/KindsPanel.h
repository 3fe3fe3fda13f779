// The kinds of the log with their line counts and colours, each with a checkbox to show or hide
// its lines.
#pragma once

#include "viewer/KindColours.h"
#include "viewer/KindTable.h"

#include <QTreeWidget>

#include <vector>

class KindsPanel : public QTreeWidget {
    Q_OBJECT
public:
    // The item data under which a kind's name is kept as runs of text and of invalid bytes (in
    // hex), alternately, beginning with text; empty when the name is all valid text.
    static constexpr int NamePartsRole = Qt::UserRole + 1;

    explicit KindsPanel(QWidget* parent = nullptr);
    // Brings the list up to date with kinds; kinds already listed keep their checkbox. Only rows
    // whose count changed are touched, and the rows are sorted again only when their order did.
    void update(const KindTable& kinds);
    // shown[id] for every kind of the table last given.
    std::vector<bool> shown() const;
    void setShown(quint16 id, bool shown);
    // The colours the panel shows, for the timeline to draw the same.
    const KindColours& colours() const { return colours_; }

signals:
    void shownChanged();

private:
    void addItems(const KindTable& kinds);
    bool updateCounts(const KindTable& kinds);
    void sortRows();

    std::vector<QTreeWidgetItem*> items_; // by kind id
    std::vector<qint64> counts_;          // by kind id, as shown
    KindColours colours_;
    QList<QByteArray> hiddenKeys_; // kept across reloads, by kind key
    int countWidth_ = 0;
    int sortColumn_ = 1;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
    bool updating_ = false;
};

// The kinds of the log with their line counts and colours, each with a checkbox to show or hide
// its lines.
#pragma once

#include "viewer/KindTable.h"

#include <QTreeWidget>

#include <vector>

class KindsPanel : public QTreeWidget {
    Q_OBJECT
public:
    explicit KindsPanel(QWidget* parent = nullptr);
    // Brings the list up to date with kinds; kinds already listed keep their checkbox.
    void update(const KindTable& kinds);
    // shown[id] for every kind of the table last given.
    std::vector<bool> shown() const;
    void setShown(quint16 id, bool shown);

signals:
    void shownChanged();

private:
    std::vector<QTreeWidgetItem*> items_; // by kind id
    QList<QByteArray> hiddenKeys_;        // kept across reloads, by kind key
    bool updating_ = false;
};

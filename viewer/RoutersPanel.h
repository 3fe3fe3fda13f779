// The routers at a glance: each one's last run, newest line, lines of the last day and whether
// its log stopped growing, trouble first; the routers chosen are the ones the window shows.
#pragma once

#include "viewer/Fleet.h"

#include <QColor>
#include <QTreeWidget>

#include <vector>

// A router's colour, in the panel and in the merged list: the distinct colours in the routers'
// order, the shared one beyond them.
QColor routerColour(int router);

class RoutersPanel : public QTreeWidget {
    Q_OBJECT
public:
    // Item data: the router's place in the fleet (-1 for the "all" row) and its Trouble.
    static constexpr int RouterRole = Qt::UserRole + 1;
    static constexpr int TroubleRole = Qt::UserRole + 2;
    enum Column { NameColumn, RunColumn, NewestColumn, DayColumn, StaleColumn };

    explicit RoutersPanel(QWidget* parent = nullptr);
    // Shows statuses in their order (Fleet::statuses gives them trouble first); the routers
    // chosen stay chosen.
    void update(const std::vector<RouterStatus>& statuses);
    // The routers chosen, in the fleet's order; every router when "all" is.
    std::vector<int> chosen() const;
    void choose(const std::vector<int>& routers);

signals:
    void chosenChanged(const std::vector<int>& routers);

private:
    void fill(QTreeWidgetItem* item, const RouterStatus& s);
    void selectionChanged();

    QTreeWidgetItem* all_ = nullptr;
    std::vector<int> routers_; // every router shown, in the fleet's order
    bool updating_ = false;
};

// The routers panel: trouble first, a failed run in red with its status text, the stale mark,
// and the routers chosen (one, several, all) as the window will be told them.
#include "viewer/RoutersPanel.h"

#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

RouterStatus status(int router, const char* name, RunRecord::State state, bool failed, bool stale,
                    const char* text = "")
{
    RouterStatus s;
    s.router = router;
    s.name = QString::fromUtf8(name);
    s.run.state = state;
    s.run.result = failed ? RunRecord::Result::Failed : RunRecord::Result::Ok;
    s.run.status = QString::fromUtf8(text);
    s.run.ended = QDateTime(QDate(2026, 12, 21), QTime(5, 0, 3), QTimeZone(9 * 3600));
    s.figures.newest = 1800000000u;
    s.figures.lastDay = 100 + router;
    s.stale = stale;
    s.grown = s.run.ended;
    s.trouble = troubleOf(s);
    return s;
}

std::vector<RouterStatus> fleet()
{
    using S = RunRecord::State;
    std::vector<RouterStatus> v = {
        status(0, "akita", S::Read, false, false),
        status(1, "beppu", S::Read, false, true),
        status(2, "chiba", S::Read, true, false, "パスワードが違います"),
        status(3, "daito", S::NoRun, false, false),
        status(4, "ebina", S::Read, true, true, "応答無し-60秒お待ちください"),
    };
    std::stable_sort(v.begin(), v.end(), troubleBefore);
    return v;
}

QStringList column(const RoutersPanel& panel, int c)
{
    QStringList out;
    for (int i = 1; i < panel.topLevelItemCount(); ++i)
        out << panel.topLevelItem(i)->text(c);
    return out;
}

} // namespace

TEST(RoutersPanel, TroubleFirstWithMarks)
{
    RoutersPanel panel;
    panel.update(fleet());
    EXPECT_EQ(column(panel, RoutersPanel::NameColumn),
              QStringList({"chiba", "ebina", "beppu", "daito", "akita"}));
    EXPECT_TRUE(panel.topLevelItem(0)->text(0).startsWith("All routers"));
    const QTreeWidgetItem* chiba = panel.topLevelItem(1);
    EXPECT_TRUE(chiba->text(RoutersPanel::RunColumn).contains("パスワードが違います"));
    EXPECT_TRUE(chiba->text(RoutersPanel::RunColumn).contains("failed"));
    EXPECT_EQ(chiba->foreground(RoutersPanel::RunColumn).color(), QColor(190, 0, 30));
    const QTreeWidgetItem* akita = panel.topLevelItem(5);
    EXPECT_NE(akita->foreground(RoutersPanel::RunColumn).color(), QColor(190, 0, 30));
    EXPECT_TRUE(akita->text(RoutersPanel::RunColumn).endsWith("ok"));
    EXPECT_EQ(panel.topLevelItem(4)->text(RoutersPanel::RunColumn), "no run yet");
    const QStringList stale = column(panel, RoutersPanel::StaleColumn);
    EXPECT_FALSE(stale[1].isEmpty()); // ebina
    EXPECT_FALSE(stale[2].isEmpty()); // beppu
    EXPECT_TRUE(stale[0].isEmpty() && stale[3].isEmpty() && stale[4].isEmpty());
    EXPECT_EQ(column(panel, RoutersPanel::NewestColumn)[0], "2027/01/15 08:00:00");
    EXPECT_EQ(column(panel, RoutersPanel::DayColumn)[0], "102");
}

TEST(RoutersPanel, ChoosesOneSeveralOrAll)
{
    RoutersPanel panel;
    panel.update(fleet());
    QSignalSpy spy(&panel, &RoutersPanel::chosenChanged);
    panel.topLevelItem(1)->setSelected(true); // chiba
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.last()[0].value<std::vector<int>>(), std::vector<int>({2}));
    panel.topLevelItem(5)->setSelected(true); // akita too
    EXPECT_EQ(panel.chosen(), std::vector<int>({0, 2}));
    panel.clearSelection();
    panel.topLevelItem(0)->setSelected(true);
    EXPECT_EQ(panel.chosen(), std::vector<int>({0, 1, 2, 3, 4}));
    // An update (a run file changed) keeps the choice.
    panel.clearSelection();
    panel.choose({3, 4});
    std::vector<RouterStatus> again = fleet();
    again.back().name = "akita2";
    panel.update(again);
    EXPECT_EQ(panel.chosen(), std::vector<int>({3, 4}));
}

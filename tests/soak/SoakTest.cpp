// 500 fetches in one process, real window, socket and timer against the simulator: after the
// first few, no growth of open descriptors, memory, objects or running timers.
#include "hostile/ProcStatus.h"
#include "hostile/RouterForm.h"

#include "fetch/Fetch.h"
#include "shell/Unit1.h"
#include "tools/router-sim/LogGenerator.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct Holdings {
    int fds = 0;
    qint64 rssKib = 0;
    int objects = 0;      // QObjects below the window and the simulator
    int timers = 0;       // QTimer and QSocketNotifier objects among them
    int activeTimers = 0; // timers registered with the event loop for any of them
};

QList<QObject*> tree(QObject* root)
{
    QList<QObject*> all{root};
    all += root->findChildren<QObject*>();
    return all;
}

Holdings holdings(RouterForm& rf)
{
    Holdings h;
    h.fds = ProcStatus::openFds();
    h.rssKib = ProcStatus::rssKib();
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (QObject* root : {static_cast<QObject*>(rf.form.get()), static_cast<QObject*>(&rf.sim)}) {
        for (QObject* o : tree(root)) {
            ++h.objects;
            if (qobject_cast<QTimer*>(o) || qobject_cast<QSocketNotifier*>(o))
                ++h.timers;
            h.activeTimers += int(dispatcher->registeredTimers(o).size());
        }
    }
    return h;
}

constexpr int fetchCount = 500;
constexpr int warmUp = 20;
// Heap pages that glibc keeps for reuse and Qt's caches wander a little; a leak of even a few
// hundred bytes a fetch would pass this after the 480 fetches that follow the warm-up.
constexpr qint64 rssSlackKib = 4 * 1024;

TEST(Soak, FiveHundredFetchesHoldNothingMoreThanTheFirstFew)
{
    RouterForm rf;
    rf.sim.options().logLines = generateLogLines(40);
    rf.sim.options().pauseMs = 0;
    ASSERT_TRUE(rf.start(500, 20));
    const QByteArray firstFile = [&] {
        EXPECT_TRUE(rf.fetch());
        return rf.logFile();
    }();
    Holdings warm;
    for (int i = 1; i < fetchCount; ++i) {
        ASSERT_TRUE(rf.fetch()) << "fetch " << i << ": " << rf.status().toStdString();
        ASSERT_EQ(rf.status(), QStringLiteral("ログ書き出し終了")) << "fetch " << i;
        // Let the ended sessions' deferred deletions run before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (i == warmUp)
            warm = holdings(rf);
    }
    const Holdings last = holdings(rf);
    EXPECT_EQ(rf.logFile(), firstFile); // the same log merges onto itself
    EXPECT_EQ(rf.sim.sessions(), fetchCount);
    EXPECT_EQ(last.fds, warm.fds);
    EXPECT_EQ(last.objects, warm.objects);
    EXPECT_EQ(last.timers, warm.timers);
    EXPECT_EQ(last.activeTimers, warm.activeTimers);
    if (ProcStatus::memoryMeasurable) {
        EXPECT_LE(last.rssKib, warm.rssKib + rssSlackKib) << "warm " << warm.rssKib << " KiB";
    }
    RecordProperty("rssWarmKib", std::to_string(warm.rssKib));
    RecordProperty("rssLastKib", std::to_string(last.rssKib));
    RecordProperty("fds", std::to_string(last.fds));
    RecordProperty("activeTimers", std::to_string(last.activeTimers));
}

} // namespace

// A stop asked from outside (SIGTERM, SIGINT), answered on the event loop before the end.
#pragma once

#include <QObject>
#include <functional>

// When a stop signal arrives, runs lastWords on the event loop (never inside the signal handler)
// and then ends the process by that same signal, saving nothing, as it would have ended without
// this. The watch lives as long as owner. On Windows nothing happens: the Task Scheduler ends a
// task that overruns its limit with TerminateProcess, which no program sees coming.
void onStopSignal(QObject& owner, std::function<void()> lastWords);

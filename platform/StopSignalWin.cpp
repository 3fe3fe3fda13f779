// On Windows a stop from outside cannot be answered: the Task Scheduler ends a task that
// overruns its limit with TerminateProcess, which no program sees coming.
#include "platform/StopSignal.h"

void onStopSignal(QObject&, std::function<void()>) {}

// On Windows a stop from outside cannot be answered: the Task Scheduler ends a task that
// overruns its limit with TerminateProcess, which no program sees coming.
#include "shell/Outcome.h"

void reportOutcomeOnStop(TForm1&) {}

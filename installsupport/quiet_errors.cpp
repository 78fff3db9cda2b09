// The error mode every export of the library runs in; see quiet_errors.h.
#include "quiet_errors.h"

UINT QuietErrorsBegin(void)
{
    // SetErrorMode only replaces the whole mode: read it by setting, then add to it.
    UINT callers = SetErrorMode(SEM_FAILCRITICALERRORS);
    SetErrorMode(callers | SEM_FAILCRITICALERRORS);
    return callers;
}

void QuietErrorsEnd(UINT callersMode)
{
    SetErrorMode(callersMode);
}

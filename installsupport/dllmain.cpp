// Load and unload do no work of the library's own: every export is complete in itself.
// Also the error-mode guard that every export runs in.
#include "ferrokit.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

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

// Ferrogate: a file the launcher has just copied is often held for a moment by a virus scanner;
// staging's copies, the launch's start and the clean room's copies wait for such a hold to pass.
#include "ferrogate.h"

namespace
{

// How long a momentary hold is waited for, and the pause between tries.
const DWORD kHoldAllowanceMs = 3000;
const DWORD kHoldPauseMs = 100;

} // namespace

bool PauseAfterMomentaryHold(DWORD error, DWORD startTick)
{
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION &&
        error != ERROR_ACCESS_DENIED)
        return false;
    if (GetTickCount() - startTick >= kHoldAllowanceMs)
        return false;
    Sleep(kHoldPauseMs);
    return true;
}

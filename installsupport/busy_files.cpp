// Inside the library: the busy-file retries of busy_files.h.
#include "busy_files.h"
#include "kitpaths.h"

#include <string.h>

namespace
{

const DWORD kKeyListStartSize = 20000;
const DWORD kValueStartSize = 150;

bool IsBusyError(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Whether another program holds `file` so that it cannot be read, asked of the file itself by
// an open that shares everything. A bare name is the Windows directory's file, as for the
// profile functions.
bool IsHeldFromReading(const char *file)
{
    char path[MAX_PATH];
    if (LastBackslash(file) < 0 && FindCharacter(file, '/') == NULL &&
        FindCharacter(file, ':') == NULL) {
        if (!WindowsFilePath(path, MAX_PATH, file))
            return false;
        file = path;
    }
    HANDLE h =
        CreateFileA(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return IsBusyError(GetLastError());
    CloseHandle(h);
    return false;
}

// Pauses before a busy file is tried again; false, without pausing, once the call's allowance is
// used up.
bool PauseForBusyFile(BusyWait *wait)
{
    if (wait->waitedMs >= kBusyAllowanceMs)
        return false;
    DWORD before = GetTickCount();
    Sleep(kBusyPauseMs);
    DWORD paused = GetTickCount() - before;
    // Never less than the pause asked for, so the allowance runs out whatever the clock's steps.
    wait->waitedMs += paused > kBusyPauseMs ? paused : kBusyPauseMs;
    return true;
}

} // namespace

bool ReadProfileString(const char *file, const char *section, const char *key, char *buffer,
                       DWORD size, DWORD *length, BusyWait *wait)
{
    // Whether the last read gave the default while the file, asked right after it, was free.
    bool freeAfterRead = false;
    for (;;) {
        // A successful read need not set the last error: an older code must not pass for busy.
        SetLastError(ERROR_SUCCESS);
        *length = GetPrivateProfileStringA(section, key, "", buffer, size, file);
        if (*length > 0)
            return true;
        // Windows documents no error code for a file that another program holds: the default
        // may come with any code, so the file is asked as well. It may have been let go between
        // the read and the question: the default counts only when a second read, made while
        // the file was known to be free, gives it too.
        if (!IsBusyError(GetLastError()) && !IsHeldFromReading(file)) {
            if (freeAfterRead)
                return true;
            freeAfterRead = true;
            continue;
        }
        freeAfterRead = false;
        if (!PauseForBusyFile(wait))
            return false;
    }
}

void WriteProfileValue(const char *file, const char *section, const char *key, const char *value,
                       BusyWait *wait)
{
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        if (WritePrivateProfileStringA(section, key, value, file) || !IsBusyError(GetLastError()) ||
            !PauseForBusyFile(wait))
            return;
    }
}

long ReadProfileWhole(const char *file, const char *section, const char *key, ScratchBuffer *buffer,
                      BusyWait *wait)
{
    // A cut value comes back as size - 1 characters, a cut key list as size - 2.
    const DWORD startSize = key ? kValueStartSize : kKeyListStartSize;
    const DWORD cutMargin = key ? 1 : 2;
    if (!buffer->text && !GrowScratch(buffer, startSize))
        return kTooBig;
    for (;;) {
        DWORD n;
        if (!ReadProfileString(file, section, key, buffer->text, buffer->size, &n, wait))
            return kStillBusy;
        if (n + cutMargin < buffer->size)
            return static_cast<long>(n);
        if (!GrowScratch(buffer, startSize))
            return kTooBig;
    }
}

// Ferrogate: the form of a path on a subst or network drive that the elevated engine can reach;
// it runs in a logon session of its own, without the user's network drive letters or subst drives.
#include "ferrogate.h"
#include "librarysearch.h"

#include <string.h>
#include <winnetwk.h>

namespace
{

// A subst drive stands for a path that QueryDosDeviceA names
// after "\??\" ("\??\C:\KITS", or "\??\UNC\server\share" for a network folder); an
// ordinary drive answers a device ("\Device\HarddiskVolume1"). That path, in `target`
// without a backslash at its end; 0 for any drive that is no subst.
int SubstTarget(char drive, char *target, size_t size)
{
    const char name[3] = {drive, ':', '\0'};
    char device[MAX_PATH + 8];
    if (QueryDosDeviceA(name, device, sizeof device) == 0 || strncmp(device, "\\??\\", 4) != 0)
        return 0;
    const char *named = device + 4;
    target[0] = '\0';
    if (_strnicmp(named, "UNC\\", 4) == 0) {
        if (!AppendText(target, size, "\\\\") || !AppendText(target, size, named + 4))
            return 0;
    } else if (!IsDrivePath(named) || !AppendText(target, size, named)) {
        return 0;
    }
    if (EndsInBackslash(target))
        target[strlen(target) - 1] = '\0';
    return 1;
}

// The network provider's \\server\share form of a path on a network drive letter; 0 on any
// failure, or when it does not fit.
int UniversalName(const char *path, char *name, size_t size)
{
    typedef DWORD(WINAPI * GetUniversalNameFn)(LPCSTR, DWORD, LPVOID, LPDWORD);
    HMODULE provider = LoadSystemLibrary("mpr.dll");
    if (provider == NULL)
        return 0;
    GetUniversalNameFn getName =
        LibraryFunction<GetUniversalNameFn>(provider, "WNetGetUniversalNameA");
    // The answer is the record followed by the name it points to: records enough for both.
    const size_t records =
        1 + (MAX_PATH + sizeof(UNIVERSAL_NAME_INFOA) - 1) / sizeof(UNIVERSAL_NAME_INFOA);
    UNIVERSAL_NAME_INFOA answer[records];
    DWORD answerSize = sizeof answer;
    int found = 0;
    if (getName != NULL &&
        getName(path, UNIVERSAL_NAME_INFO_LEVEL, answer, &answerSize) == NO_ERROR &&
        answer[0].lpUniversalName != NULL) {
        name[0] = '\0';
        found = AppendText(name, size, answer[0].lpUniversalName);
    }
    FreeLibrary(provider);
    return found;
}

// How many subst drives in a row are followed (one may stand for a path on another).
const int kMostDriveSteps = 4;

// The form of a drive path that the elevated engine reaches: what a subst drive stands for,
// and a network drive's \\server\share form. 0 where no other form can be had (an ordinary
// drive, any failure, a path that no longer fits): the caller goes on with the drive path.
int ReachableForm(const char *path, char *form, size_t size)
{
    char current[MAX_PATH] = "";
    if (!IsDrivePath(path) || !AppendText(current, sizeof current, path))
        return 0;
    int steps = 0;
    while (IsDrivePath(current)) {
        char next[MAX_PATH] = "";
        const char root[4] = {current[0], ':', '\\', '\0'};
        if (SubstTarget(current[0], next, sizeof next)) {
            // The rest of the path begins with its backslash.
            if (!AppendText(next, sizeof next, current + 2))
                return 0;
        } else if (GetDriveTypeA(root) == DRIVE_REMOTE) {
            if (!UniversalName(current, next, sizeof next))
                return 0;
        } else {
            break; // a drive of this machine, which every session has
        }
        if (++steps > kMostDriveSteps)
            return 0;
        lstrcpyA(current, next);
    }
    if (steps == 0)
        return 0;
    form[0] = '\0';
    return AppendText(form, size, current);
}

} // namespace

const char *ReachablePath(const char *path, char *buffer, size_t size)
{
    return ReachableForm(path, buffer, size) ? buffer : path;
}

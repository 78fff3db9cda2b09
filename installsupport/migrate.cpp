// Carrying earlier settings into the new product settings file.
//
// Earlier installations keep their settings in three INI files of the Windows directory, or
// in the user's VirtualStore copies of them (see earlier_settings.h). DoUpdate copies a fixed list
// of sections from them into TW300.INI under the new installation root, one key at a time through
// the profile functions, so that keys the new file already holds stay where they are and only
// same-named keys are replaced.
//
// Nothing is cut: key lists and values are read into buffers that grow until the profile
// function's answer fits. The buffers live for one call and are freed before it returns,
// so the library holds no memory between calls.
//
// Another program may hold one of these files open for a moment (an applet of the earlier
// product saving its settings, a backup or sync tool); the profile functions then give their
// default, or fail to write. Such a call is tried again, within one short allowance of waiting
// for the whole call, and a file still busy after that is passed over: its keys and sections
// stay as the target has them, never written empty or taken from an older file.
#include "earlier_settings.h"
#include "ferrokit.h"
#include "kitpaths.h"
#include "quiet_errors.h"
#include "settings_file.h"

#include <stdlib.h>
#include <string.h>

namespace
{

// Source list, addressed by index and tried from a higher index down to a lower one. Bare
// names mean the Windows directory (each is read from the user's VirtualStore copy where there
// is one): kTw300 is the earlier copy of the settings file, not the target under the
// installation root.
enum SourceIndex { kTarnwl = 0, kTw200 = 1, kTw300 = 2 };
const char *const kSources[] = {"TARNWL.INI", "TW200.INI", kSettingsFileName};

// Stands for the starting index in the step table (kTw300 or kTw200, chosen once per call).
const int kStart = -1;
// The starting index when InstalledBy could not be read.
const int kStartUnknown = -2;

const int kTargetPathSize = 150;
const DWORD kKeyListStartSize = 20000;
const DWORD kValueStartSize = 150;
// A profile answer that still does not fit here is given up rather than cut.
const DWORD kBufferLimit = 256u * 1024u * 1024u;

// Results of a whole read besides a length.
const long kTooBig = -1;
const long kStillBusy = -2;

// Waiting for busy files, in all, for one call: a file that stays busy must not hold setup for
// minutes, one busy for a moment is waited for.
const DWORD kBusyAllowanceMs = 2000;
const DWORD kBusyPauseMs = 50;

struct MigrationStep {
    const char *sectionRead;
    int first;                  // kStart or a SourceIndex
    int last;                   // a SourceIndex
    const char *sectionWritten; // NULL: the section read
    bool onlyWithoutTwData;     // run only when the Windows-directory TW300.INI has no TWData key
};

// The migration steps, run in this order.
// clang-format off
const MigrationStep kSteps[] = {
    {"PATHS",            kStart,  kTw300,  NULL,     false},
    {"Recent File List", kStart,  kTw300,  NULL,     false},
    {"PROJECTS",         kStart,  kTw300,  NULL,     false},
    {"MODULES",          kStart,  kTw300,  NULL,     false},
    {"APPLETS",          kStart,  kTw300,  NULL,     false},
    {"UTILITIES",        kStart,  kTw300,  NULL,     false},
    {"ENGLISH",          kStart,  kTw300,  NULL,     false},
    {"Comm Server",      kTw300,  kTw300,  NULL,     false},
    {"portserl.dll",     kTw300,  kTarnwl, NULL,     false},
    {"portnet.dll",      kTw300,  kTarnwl, NULL,     false},
    {"Fonts",            kStart,  kTarnwl, NULL,     false},
    {"PROGRAM COLORS",   kStart,  kTarnwl, NULL,     false},
    {"SETUP",            kStart,  kTarnwl, NULL,     false},
    {"Program Print",    kStart,  kTarnwl, NULL,     false},
    {"Data Sets",        kStart,  kTarnwl, NULL,     false},
    {"ProjectInfoUser",  kStart,  kTarnwl, NULL,     false},
    {"TWP Setup",        kStart,  kTarnwl, NULL,     false},
    {"COMMON",           kStart,  kTw300,  NULL,     false},
    {"TWData",           kStart,  kTw300,  NULL,     false},
    {"TWDDE",            kStart,  kTarnwl, "TWData", true},
};
// clang-format on

// A heap buffer that grows on demand; text is NULL until the first use.
struct ScratchBuffer {
    char *text;
    DWORD size;
};

bool GrowScratch(ScratchBuffer *buffer, DWORD startSize)
{
    DWORD size = buffer->text ? buffer->size * 2 : startSize;
    if (size > kBufferLimit)
        return false;
    char *text = static_cast<char *>(realloc(buffer->text, size));
    if (!text)
        return false;
    buffer->text = text;
    buffer->size = size;
    return true;
}

void FreeScratch(ScratchBuffer *buffer)
{
    free(buffer->text);
    buffer->text = NULL;
    buffer->size = 0;
}

// The waiting for busy files done so far in one call.
struct BusyWait {
    DWORD waitedMs;
};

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

// GetPrivateProfileStringA with an empty default, tried again while the file is busy. False
// when it stayed busy: the default it gave then says nothing about the file.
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

// WritePrivateProfileStringA, tried again while the file is busy. Any other failure is left as
// it is: the write's result was never used.
void WriteProfileString(const char *file, const char *section, const char *key, const char *value,
                        BusyWait *wait)
{
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        if (WritePrivateProfileStringA(section, key, value, file) || !IsBusyError(GetLastError()) ||
            !PauseForBusyFile(wait))
            return;
    }
}

// Reads a value whole, or with no key the section's key names (each ended by a zero byte).
// Returns the number of characters read (0: missing, or empty), kTooBig when it cannot be held,
// or kStillBusy when the file stayed busy.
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

// Lists the key names of a section into the buffer, whole.
long ListKeyNames(const char *file, const char *section, ScratchBuffer *keys, BusyWait *wait)
{
    return ReadProfileWhole(file, section, NULL, keys, wait);
}

// Copies one section from the first source, tried from index `first` down to `last`,
// that holds it with a key. Returns 1 when such a source was found, else 0; MigrateSettings
// does not read it, since a section that no source holds is simply not carried over.
int CopyIniSection(const char *targetPath, const char *sectionRead, ScratchBuffer *keys,
                   const char *const *sources, int first, int last, const char *sectionWritten,
                   BusyWait *wait)
{
    if (!sectionWritten)
        sectionWritten = sectionRead;
    if (first < last)
        return 0;

    const char *chosen = NULL;
    long listed = 0;
    for (int i = first; i >= last; --i) {
        listed = ListKeyNames(sources[i], sectionRead, keys, wait);
        // Too big to hold: nothing rather than part of it. Still busy: nothing either, since
        // the file may hold the section and an older file must not stand in for it.
        if (listed < 0)
            return 0;
        if (listed > 0) {
            chosen = sources[i];
            break;
        }
    }
    if (!chosen)
        return 0;

    ScratchBuffer value = {NULL, 0};
    // Walk only up to the listed count: the list's own end marker is not relied on.
    const char *end = keys->text + listed;
    for (const char *name = keys->text; name < end && *name; name += strlen(name) + 1) {
        long length = ReadProfileWhole(chosen, sectionRead, name, &value, wait);
        if (length < 0)
            continue; // never write a value cut short, nor an empty one for a busy file
        WriteProfileString(targetPath, sectionWritten, name, length > 0 ? value.text : "", wait);
    }
    FreeScratch(&value);
    return 1;
}

// kTw300 when the Windows-directory TW300.INI names who installed it, unless that is Diruvov;
// kTw200 then and when no name is there, and the steps that begin at the starting index skip it.
// kStartUnknown when that file stayed busy.
int StartingIndex(const char *const *sources, BusyWait *wait)
{
    char installedBy[150];
    DWORD n;
    if (!ReadProfileString(sources[kTw300], "Install", "InstalledBy", installedBy,
                           sizeof installedBy, &n, wait))
        return kStartUnknown;
    if (n > 0 && lstrcmpiA(installedBy, "Diruvov") != 0)
        return kTw300;
    return kTw200;
}

// Runs the steps in order into TW300.INI under `root`, reading each file of `sources` (bare
// names) where the user's programs read it. Returns 0 whatever happened, and DoUpdate does not
// read it: there is no partial outcome to report.
int MigrateSettings(const char *root, ScratchBuffer *keys, const char *const *bareSources)
{
    // An empty root names the bare file, in the Windows directory. A root too long writes
    // nothing: a shortened path could name some other file.
    char targetPath[kTargetPathSize];
    if (!root || !JoinRelative(targetPath, sizeof targetPath, root, kSettingsFileName))
        return 0;
    // Each file once for the whole call, and each on its own: TW300.INI may be the VirtualStore
    // copy where TW200.INI is the Windows directory's.
    char located[kTw300 + 1][MAX_PATH];
    const char *sources[kTw300 + 1];
    for (int i = kTarnwl; i <= kTw300; ++i) {
        LocateEarlierSettings(located[i], bareSources[i]);
        sources[i] = located[i];
    }

    BusyWait wait = {0};
    HCURSOR previous = SetCursor(LoadCursorA(NULL, IDC_WAIT));
    int start = StartingIndex(sources, &wait);
    // With TW300.INI still busy the starting index is unknown, and it says which file most steps
    // read first: a guess could take sections from TW200.INI where TW300.INI should give them,
    // or from TW300.INI once it is free where the earlier installer meant it to be passed over.
    // So nothing is written at all, and the target stays as it was.
    for (size_t i = 0; start != kStartUnknown && i < sizeof kSteps / sizeof kSteps[0]; ++i) {
        const MigrationStep &step = kSteps[i];
        // Decided by the Windows-directory file alone, never by the target. A key list that
        // cannot be read (too big, still busy) may hold keys, so it also stops the step.
        if (step.onlyWithoutTwData && ListKeyNames(sources[kTw300], "TWData", keys, &wait) != 0)
            continue;
        int first = step.first == kStart ? start : step.first;
        CopyIniSection(targetPath, step.sectionRead, keys, sources, first, step.last,
                       step.sectionWritten, &wait);
    }
    SetCursor(previous);
    return 0;
}

// The library's own source list and key-name buffer, for this call only.
int UpdateSettings(const char *installRoot)
{
    ScratchBuffer keys = {NULL, 0};
    MigrateSettings(installRoot, &keys, kSources);
    FreeScratch(&keys);
    return 0;
}

} // namespace

// Always 0: the engine's script takes no decision on it, and whatever could not be carried
// over (a file busy too long included) stays as the target file had it.
int WINAPI DoUpdate(const char *installRoot)
{
    return RunQuietly(UpdateSettings, installRoot);
}

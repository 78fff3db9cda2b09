// Carrying earlier settings into the new product settings file.
//
// Earlier installations keep their settings in three INI files of the Windows directory.
// DoUpdate copies a fixed list of sections from them into TW300.INI under the new
// installation root, one key at a time through the profile functions, so that keys the
// new file already holds stay where they are and only same-named keys are replaced.
//
// Nothing is cut: key lists and values are read into buffers that grow until the profile
// function's answer fits. The buffers live for one call and are freed before it returns,
// so the library holds no memory between calls.
#include "ferrokit.h"
#include "kitpaths.h"

#include <stdlib.h>
#include <string.h>

namespace
{

// Source list, addressed by index and tried from a higher index down to a lower one. Bare
// names mean the Windows directory: kTw300 is the Windows-directory copy of the settings
// file, not the target under the installation root.
enum SourceIndex { kTarnwl = 0, kTw200 = 1, kTw300 = 2 };
const char *const kSources[] = {"TARNWL.INI", "TW200.INI", kSettingsFileName};

// Stands for the starting index in the step table (kTw300 or kTw200, chosen once per call).
const int kStart = -1;

const int kTargetPathSize = 150;
const DWORD kKeyListStartSize = 20000;
const DWORD kValueStartSize = 150;
// A profile answer that still does not fit here is given up rather than cut.
const DWORD kBufferLimit = 256u * 1024u * 1024u;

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

} // namespace

// A heap buffer that grows on demand; text is NULL until the first use.
struct ScratchBuffer {
    char *text;
    DWORD size;
};

static bool GrowScratch(ScratchBuffer *buffer, DWORD startSize)
{
    DWORD size = buffer->text ? buffer->size * 2 : startSize;
    if (size > kBufferLimit)
        return false;
    char *text = (char *)realloc(buffer->text, size);
    if (!text)
        return false;
    buffer->text = text;
    buffer->size = size;
    return true;
}

static void FreeScratch(ScratchBuffer *buffer)
{
    free(buffer->text);
    buffer->text = NULL;
    buffer->size = 0;
}

// Reads a value whole, or with no key the section's key names (each ended by a zero byte).
// Returns the number of characters read (0: missing, or empty), or -1 when it cannot be held.
static long ReadProfileWhole(const char *file, const char *section, const char *key,
                             ScratchBuffer *buffer)
{
    // A cut value comes back as size - 1 characters, a cut key list as size - 2.
    const DWORD startSize = key ? kValueStartSize : kKeyListStartSize;
    const DWORD cutMargin = key ? 1 : 2;
    if (!buffer->text && !GrowScratch(buffer, startSize))
        return -1;
    for (;;) {
        DWORD n = GetPrivateProfileStringA(section, key, "", buffer->text, buffer->size, file);
        if (n + cutMargin < buffer->size)
            return (long)n;
        if (!GrowScratch(buffer, startSize))
            return -1;
    }
}

// Lists the key names of a section into the buffer, whole.
static long ListKeyNames(const char *file, const char *section, ScratchBuffer *keys)
{
    return ReadProfileWhole(file, section, NULL, keys);
}

// Copies one section from the first source, tried from index `first` down to `last`,
// that holds it with a key. Returns 1 when such a source was found, else 0; MigrateSettings
// does not read it, since a section that no source holds is simply not carried over.
static int CopyIniSection(const char *targetPath, const char *sectionRead, ScratchBuffer *keys,
                          const char *const *sources, int first, int last,
                          const char *sectionWritten)
{
    if (!sectionWritten)
        sectionWritten = sectionRead;
    if (first < last)
        return 0;

    const char *chosen = NULL;
    long listed = 0;
    for (int i = first; i >= last; --i) {
        listed = ListKeyNames(sources[i], sectionRead, keys);
        if (listed < 0)
            return 0; // too big to hold: copy nothing rather than part of it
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
        long length = ReadProfileWhole(chosen, sectionRead, name, &value);
        if (length < 0)
            continue; // never write a value cut short
        WritePrivateProfileStringA(sectionWritten, name, length > 0 ? value.text : "", targetPath);
    }
    FreeScratch(&value);
    return 1;
}

// Root, a backslash when it needs one (an empty root gets none and names the bare file),
// then the file name. False when it does not fit: a shortened path could name some other file.
static bool BuildTargetPath(const char *root, char *path, size_t size)
{
    path[0] = '\0';
    return AppendText(path, size, root) && AppendBackslash(path, size) &&
           AppendText(path, size, kSettingsFileName);
}

static bool EqualsIgnoreCase(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        char ca = (*a >= 'a' && *a <= 'z') ? (char)(*a - 'a' + 'A') : *a;
        char cb = (*b >= 'a' && *b <= 'z') ? (char)(*b - 'a' + 'A') : *b;
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

// kTw300 when the Windows-directory TW300.INI names who installed it, unless that is Diruvov;
// kTw200 then and when no name is there, and the steps that begin at the starting index skip it.
static int StartingIndex(const char *const *sources)
{
    char installedBy[150];
    DWORD n = GetPrivateProfileStringA("Install", "InstalledBy", "", installedBy,
                                       sizeof installedBy, sources[kTw300]);
    if (n > 0 && !EqualsIgnoreCase(installedBy, "Diruvov"))
        return kTw300;
    return kTw200;
}

// Runs the steps in order into TW300.INI under `root`. Returns 0 whatever happened, and
// DoUpdate does not read it: there is no partial outcome to report.
static int MigrateSettings(const char *root, ScratchBuffer *keys, const char *const *sources)
{
    char targetPath[kTargetPathSize];
    if (!root || !BuildTargetPath(root, targetPath, sizeof targetPath))
        return 0;

    HCURSOR previous = SetCursor(LoadCursorA(NULL, IDC_WAIT));
    int start = StartingIndex(sources);
    for (size_t i = 0; i < sizeof kSteps / sizeof kSteps[0]; ++i) {
        const MigrationStep &step = kSteps[i];
        // Decided by the Windows-directory file alone, never by the target.
        if (step.onlyWithoutTwData && ListKeyNames(sources[kTw300], "TWData", keys) != 0)
            continue;
        int first = step.first == kStart ? start : step.first;
        CopyIniSection(targetPath, step.sectionRead, keys, sources, first, step.last,
                       step.sectionWritten);
    }
    SetCursor(previous);
    return 0;
}

// The library's own source list and key-name buffer, for this call only.
static int UpdateSettings(const char *installRoot)
{
    ScratchBuffer keys = {NULL, 0};
    MigrateSettings(installRoot, &keys, kSources);
    FreeScratch(&keys);
    return 0;
}

// Always 0: the engine's script takes no decision on it, and whatever could not be carried
// over stays as the target file had it.
int WINAPI DoUpdate(const char *installRoot)
{
    return RunQuietly(UpdateSettings, installRoot);
}

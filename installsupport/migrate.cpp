// DoUpdate: carries the sections of the earlier settings files (migration_steps.h) into TW300.INI
// under the new installation root, key by key, so that keys the new file already holds stay and
// only same-named keys are replaced. A file still busy after a moment's wait is passed over, never
// written empty nor taken from an older file; no memory outlives the call.
#include "busy_files.h"
#include "earlier_settings.h"
#include "ferrokit.h"
#include "kitpaths.h"
#include "migration_steps.h"
#include "quiet_errors.h"
#include "scratch_buffer.h"
#include "settings_file.h"

#include <string.h>

namespace
{

// The starting index when InstalledBy could not be read.
const int kStartUnknown = -2;

const int kTargetPathSize = 150;

// Lists the key names of a section into the buffer, whole.
long ListKeyNames(const char *file, const char *section, ScratchBuffer *keys, BusyWait *wait)
{
    return ReadProfileWhole(file, section, NULL, keys, wait);
}

// What every section's copy of one call works with: the target file, the sources where they
// are read (full paths or bare names), the key-name buffer, and the call's busy-file wait.
struct CopyContext {
    const char *targetPath;
    const char *const *sources;
    ScratchBuffer *keys;
    BusyWait *wait;
};

// Copies one section from the first source, tried from index `newest` down to the step's
// oldest, that holds it with a key. A section that no source holds is simply not carried over.
void CopyIniSection(const CopyContext &context, const MigrationStep &step, int newest)
{
    const char *sectionRead = step.sectionRead;
    const char *sectionWritten = step.sectionWritten ? step.sectionWritten : sectionRead;
    if (newest < step.oldest)
        return;

    const char *chosen = NULL;
    long listed = 0;
    for (int i = newest; i >= step.oldest; --i) {
        listed = ListKeyNames(context.sources[i], sectionRead, context.keys, context.wait);
        // Too big to hold: nothing rather than part of it. Still busy: nothing either, since
        // the file may hold the section and an older file must not stand in for it.
        if (listed < 0)
            return;
        if (listed > 0) {
            chosen = context.sources[i];
            break;
        }
    }
    if (!chosen)
        return;

    ScratchBuffer value = {NULL, 0};
    // Walk only up to the listed count: the list's own end marker is not relied on.
    const char *end = context.keys->text + listed;
    for (const char *name = context.keys->text; name < end && *name; name += strlen(name) + 1) {
        long length = ReadProfileWhole(chosen, sectionRead, name, &value, context.wait);
        if (length < 0)
            continue; // never write a value cut short, nor an empty one for a busy file
        WriteProfileValue(context.targetPath, sectionWritten, name, length > 0 ? value.text : "",
                          context.wait);
    }
    FreeScratch(&value);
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

// The export's work: runs the steps in order into TW300.INI under `root`, reading each file of
// kSources where the user's programs read it. Always 0: there is no partial outcome to report.
int CarryOverSettings(const char *root)
{
    // An empty root names the bare file, in the Windows directory. A root too long writes
    // nothing: a shortened path could name some other file.
    char targetPath[kTargetPathSize];
    if (!root || !JoinRelative(targetPath, sizeof targetPath, root, kSettingsFileName))
        return 0;
    // Each file once for the whole call, and each on its own: TW300.INI may be the VirtualStore
    // copy where TW200.INI is the Windows directory's. Whose copies they are is found once.
    DesktopUser desktop;
    FindDesktopUser(&desktop);
    char located[kTw300 + 1][MAX_PATH];
    const char *sources[kTw300 + 1];
    for (int i = kTarnwl; i <= kTw300; ++i) {
        LocateEarlierSettings(desktop, located[i], kSources[i]);
        sources[i] = located[i];
    }

    ScratchBuffer keys = {NULL, 0};
    BusyWait wait = {0};
    const CopyContext context = {targetPath, sources, &keys, &wait};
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
        if (step.onlyWithoutTwData && ListKeyNames(sources[kTw300], "TWData", &keys, &wait) != 0)
            continue;
        CopyIniSection(context, step, step.newest == kStart ? start : step.newest);
    }
    SetCursor(previous);
    FreeScratch(&keys);
    return 0;
}

} // namespace

// Always 0: the engine's script takes no decision on it, and whatever could not be carried
// over (a file busy too long included) stays as the target file had it.
int WINAPI DoUpdate(const char *installRoot)
{
    return RunQuietly(CarryOverSettings, installRoot);
}

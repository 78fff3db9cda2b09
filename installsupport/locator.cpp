// FindTarnwell and IsTarnwellInDirectory: an existing installation, looked for beside the
// project folder that the settings name, then in each fixed drive's product folders, then over
// each whole fixed drive (the walk: tree_walk.*; the current drive and directories:
// drive_places.*). Both move the current drive and directory: FindTarnwell puts them back, each
// drive it visits keeping its own directory; IsTarnwellInDirectory puts back the directory of
// its argument's drive but leaves that drive current, as the engine's script has always found it.
#include "drive_places.h"
#include "earlier_settings.h"
#include "ferrokit.h"
#include "kitpaths.h"
#include "quiet_errors.h"
#include "settings_file.h"
#include "tree_walk.h"

#include <direct.h>
#include <string.h>

namespace
{

const char kEmpty[] = "EMPTY";
const char kMarkerFile[] = "Rellib30.DLL";

enum { kKeyListSize = 1000, kAppletValueSize = 100, kProjectPathSize = 150 };

// Whether a read of [APPLETS] gave the "EMPTY" default: no such key, section or file.
int IsEmptyMarker(const char *text)
{
    return lstrcmpiA(text, kEmpty) == 0;
}

// Where the earlier settings file is read, and the key names of its [APPLETS] section.
struct AppletKeys {
    char settings[MAX_PATH];
    char keys[kKeyListSize];
    DWORD length;
};

// What both exports begin with: finds the earlier settings file and reads the key names of its
// [APPLETS] section into `applets`. 0 when the list counts as missing: no settings file, no
// section, no keys, or a first key named "EMPTY". Each export reads the one file, and finds
// the user at the desktop only here.
int ReadAppletKeys(AppletKeys *applets)
{
    DesktopUser desktop;
    FindDesktopUser(&desktop);
    LocateEarlierSettings(desktop, applets->settings, kSettingsFileName);
    // Cleared first: a list cut to the buffer need not be closed by two NULs.
    memset(applets->keys, 0, kKeyListSize);
    applets->length = GetPrivateProfileStringA(kAppletsSection, NULL, kEmpty, applets->keys,
                                               kKeyListSize, applets->settings);
    return !IsEmptyMarker(applets->keys);
}

// Cuts an applet entry's value down to the applet executable it names: the text after the
// nearest comma before the first ".EXE", up to and including that ".EXE". The value is
// upper-cased and cut in place; answers a pointer into it, or NULL when it names none. The
// value is read character by character: in a double-byte code page a second byte may look like
// any letter.
char *CutToAppletExecutable(char *value)
{
    CharUpperBuffA(value, lstrlenA(value));
    char *afterComma = NULL;
    for (char *p = value; *p != '\0'; p += CharacterSize(p)) {
        if (*p == ',') {
            afterComma = p + 1;
        } else if (strncmp(p, ".EXE", 4) == 0) {
            if (afterComma != NULL)
                p[4] = '\0';
            return afterComma;
        }
    }
    return NULL;
}

// Whether `name` begins with a path component named BIN, in any case.
bool IsBinComponent(const char *name)
{
    return (name[0] == 'B' || name[0] == 'b') && (name[1] == 'I' || name[1] == 'i') &&
           (name[2] == 'N' || name[2] == 'n') && (name[3] == '\\' || name[3] == '\0');
}

// Ends the path of a found file just after the backslash before its first folder named BIN,
// which leaves the installation root. 0, path untouched, when no folder is named BIN. Only a
// backslash that is a character of its own counts: in Shift-JIS the second byte of a
// character such as 0x95 0x5C is the backslash's code, and C:\DATA\<it>BIN\BIN\ would be cut
// inside the character.
int CutAtBin(char *path)
{
    for (char *p = path; *p != '\0'; p += CharacterSize(p)) {
        if (*p == '\\' && IsBinComponent(p + 1)) {
            p[1] = '\0';
            return 1;
        }
    }
    return 0;
}

// How a search of the fixed drives treats directory links: the product folders go by name,
// links or not; the whole-drive walk keeps its own rules on them (tree_walk.h).
enum DriveWalk { kFolderWalk = 0, kWholeDriveWalk = 1 };

// The product folders, from each fixed drive's root, searched before the whole-drive walk.
const char *const kProductFolders[] = {"\\TARNWELL32\\BIN", "\\TARNWL\\BIN"};
const char *const kDriveRoot[] = {"\\"};

// Searches the given folders (from each drive's root) of every fixed drive in letter order,
// stopping at the first find, as one walk. Only fixed drives are made current; each keeps its
// own current directory. The caller puts its own drive back.
int SearchFixedDrivesIn(const char *name, char *result, const char *const *folders,
                        size_t folderCount, DriveWalk kind)
{
    LinkWalk walk = StartLinkWalk(kind == kWholeDriveWalk);
    int found = 0;
    char root[] = "A:\\";
    for (char letter = 'A'; !found && letter <= 'Z'; ++letter) {
        root[0] = letter;
        if (GetDriveTypeA(root) != DRIVE_FIXED)
            continue;
        SavedPlace drive;
        if (_chdrive(letter - 'A' + 1) != 0 || !SavePlace(&drive))
            continue;
        for (size_t i = 0; !found && i < folderCount; ++i) {
            if (ChangeDirectory(folders[i]))
                found = FindFileInTree(name, result, NULL, &walk);
        }
        RestorePlace(&drive);
    }
    EndLinkWalk(&walk);
    return found;
}

// The same, with the number of folders taken from the list itself.
template <size_t FolderCount>
int SearchFixedDrives(const char *name, char *result, const char *const (&folders)[FolderCount],
                      DriveWalk kind)
{
    return SearchFixedDrivesIn(name, result, folders, FolderCount, kind);
}

// Looks in the BIN folder beside the project folder that the earlier settings file `settings`
// names, then in the product folders of every fixed drive. Current drive and directory, and
// each visited drive's own, are put back.
int FindInProductFolders(const char *settings, const char *name, char *result)
{
    SavedPlace caller;
    if (!SavePlace(&caller))
        return 0;

    char project[kProjectPathSize];
    GetPrivateProfileStringA(kPathsSection, "PROJECT PATH", "", project, kProjectPathSize,
                             settings);
    int found = 0;
    if (project[0] != '\0') {
        // A project folder on another drive moves that drive's own directory too: note it
        // and put it back, so that the visit leaves no trace there.
        SavedDriveDirectory projectDrive;
        SaveOtherDriveDirectory(project, caller.directory, &projectDrive);
        if (ChangeDirectory(project) && ChangeDirectory("..") && ChangeDirectory("BIN"))
            found = FindBelowCurrentDirectory(name, result);
        ChangeDirectory(caller.directory);
        RestoreDriveDirectory(&projectDrive);
    }

    if (!found)
        found = SearchFixedDrives(name, result, kProductFolders, kFolderWalk);
    RestorePlace(&caller);
    return found;
}

// Walks the whole of each fixed drive in letter order. Current drive and directory, and each
// visited drive's own, are put back.
int FindOnFixedDrives(const char *name, char *result)
{
    SavedPlace caller;
    if (!SavePlace(&caller))
        return 0;

    int found = SearchFixedDrives(name, result, kDriveRoot, kWholeDriveWalk);
    RestorePlace(&caller);
    return found;
}

int FindInstallation(char *rootOut)
{
    if (rootOut == NULL)
        return 0;
    AppletKeys applets;
    if (!ReadAppletKeys(&applets))
        return 0;
    char value[kAppletValueSize];
    GetPrivateProfileStringA(kAppletsSection, applets.keys, kEmpty, value, kAppletValueSize,
                             applets.settings);
    if (IsEmptyMarker(value) || CutToAppletExecutable(value) == NULL)
        return 0;

    if (FindInProductFolders(applets.settings, kMarkerFile, rootOut) ||
        FindOnFixedDrives(kMarkerFile, rootOut))
        return CutAtBin(rootOut);
    return 0;
}

int ExamineDirectory(const char *directory)
{
    // The argument's BIN folder (an empty argument names BIN below the current directory).
    // One that does not fit is refused before anything moves.
    char path[MAX_PATH];
    if (directory == NULL || !JoinRelative(path, MAX_PATH, directory, "BIN"))
        return 0;
    AppletKeys applets;
    if (!ReadAppletKeys(&applets))
        return 0;
    CharUpperBuffA(path, lstrlenA(path));
    if (directory[0] != '\0' && directory[1] == ':') {
        if (path[0] < 'A' || path[0] > 'Z')
            return 0;
        // The caller is not taken back to its drive: let it find its directory there later.
        RememberDriveDirectory();
        if (_chdrive(path[0] - 'A' + 1) != 0)
            return 0;
    }
    // Put back below: the directory of the argument's drive, which stays current. When BIN
    // cannot be entered, nothing has moved on that drive but the drive change itself.
    SavedPlace argumentsDrive;
    if (!SavePlace(&argumentsDrive) || !ChangeDirectory(path))
        return 0;

    char found[MAX_PATH];
    int any = FindBelowCurrentDirectory(kMarkerFile, found);
    const char *end = applets.keys + applets.length;
    for (const char *key = applets.keys; !any && key < end && *key != '\0';
         key += lstrlenA(key) + 1) {
        char value[kAppletValueSize];
        GetPrivateProfileStringA(kAppletsSection, key, kEmpty, value, kAppletValueSize,
                                 applets.settings);
        if (IsEmptyMarker(value))
            continue;
        const char *applet = CutToAppletExecutable(value);
        if (applet != NULL)
            any = FindBelowCurrentDirectory(applet, found);
    }
    RestorePlace(&argumentsDrive);
    return any;
}

} // namespace

int WINAPI FindTarnwell(char *rootOut)
{
    return RunQuietly(FindInstallation, rootOut);
}

int WINAPI IsTarnwellInDirectory(const char *directory)
{
    return RunQuietly(ExamineDirectory, directory);
}

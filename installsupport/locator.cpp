// Finding an existing installation of the product family: first beside the project folder
// that the product settings file names, then in the product folders of every fixed drive,
// and only then over the whole of each fixed drive.
//
// Both exports move the process's current drive and directory. FindTarnwell's searches put
// them back, and each drive they visit keeps its own directory. IsTarnwellInDirectory puts
// back the directory of the drive its argument names, but leaves that drive current, as the
// engine's script has always found it.
//
// The walks beside the project folder, in the product folders and in the BIN folder that
// IsTarnwellInDirectory examines go by name and follow directory links wherever they lead,
// but never back to a folder they are inside, where the tree would repeat until paths reach
// the limit, nor twice to one target. The whole-drive walk enters a link only where it is the
// only way in (see MayEnterLink).
//
// Windows remembers one current directory per drive in the "=X:" environment variables;
// the Microsoft runtime's _chdir keeps them, other runtimes do not, so every directory
// change here records itself there too. That keeps "the directory that was current on
// that drive" meaning the same everywhere.
#include "earlier_settings.h"
#include "ferrokit.h"
#include "kitpaths.h"
#include "quiet_errors.h"
#include "settings_file.h"

#include <direct.h>
#include <stdlib.h>
#include <string.h>

static const char kAppletsSection[] = "APPLETS";
static const char kEmpty[] = "EMPTY";
static const char kMarkerFile[] = "Rellib30.DLL";

enum { kKeyListSize = 1000, kAppletValueSize = 100, kProjectPathSize = 150 };

// Records the current directory as its drive's own, as the Microsoft runtime does.
static void RememberDriveDirectory()
{
    char now[MAX_PATH];
    if (_getcwd(now, MAX_PATH) == NULL || now[0] == '\0' || now[1] != ':')
        return;
    char name[4] = {'=', now[0], ':', '\0'};
    CharUpperBuffA(name, 3);
    SetEnvironmentVariableA(name, now);
}

// _chdir that keeps the drive's remembered directory up to date. 1 on success.
static int ChangeDirectory(const char *path)
{
    if (_chdir(path) != 0)
        return 0;
    RememberDriveDirectory();
    return 1;
}

// A current drive and its directory, noted so that a search can put them back.
struct SavedPlace {
    int drive; // 1 = A:, or 0 when the directory is on no drive letter
    char directory[MAX_PATH];
};

// Notes the current drive and directory. 0 when the directory cannot be read.
static int SavePlace(SavedPlace *place)
{
    place->drive = _getdrive();
    return _getcwd(place->directory, MAX_PATH) != NULL;
}

// Makes the noted drive current again, then the very directory: a directory on no drive
// letter has no "=X:" to follow.
static void RestorePlace(const SavedPlace *place)
{
    if (place->drive > 0)
        _chdrive(place->drive);
    ChangeDirectory(place->directory);
}

// Whether a read of [APPLETS] gave the "EMPTY" default: no such key, section or file.
static int IsEmptyMarker(const char *text)
{
    return lstrcmpiA(text, kEmpty) == 0;
}

// Reads the key names of [APPLETS] of the earlier settings file `settings` into `keys`
// (kKeyListSize bytes). 0 when the list counts as missing: no settings file, no section, no
// keys, or a first key named "EMPTY".
static int ReadAppletKeys(const char *settings, char *keys, DWORD *length)
{
    // Cleared first: a list cut to the buffer need not be closed by two NULs.
    memset(keys, 0, kKeyListSize);
    *length = GetPrivateProfileStringA(kAppletsSection, NULL, kEmpty, keys, kKeyListSize, settings);
    return !IsEmptyMarker(keys);
}

// Finds the applet executable named by an applet entry's value: the text after the nearest
// comma before the first ".EXE", up to and including that ".EXE". The value is upper-cased
// and cut in place; answers a pointer into it, or NULL when it names none.
static char *ReadAppletExecutable(char *value)
{
    CharUpperBuffA(value, lstrlenA(value));
    char *suffix = strstr(value, ".EXE");
    if (suffix == NULL)
        return NULL;
    suffix[4] = '\0';
    for (char *p = suffix; p > value; --p) {
        if (p[-1] == ',')
            return p;
    }
    return NULL;
}

// A directory as the file system knows it, whatever path or link led there. The 64-bit file
// index is not unique on every file system (ReFS gives two folders one index), so the 128-bit
// identity is taken where the system gives it; the two kinds are never compared with each other.
struct DirectoryId {
    int whole;        // the 128-bit identity, else the 64-bit index and 32-bit volume serial
    ULONGLONG volume; // the volume's serial number
    BYTE file[16];    // the file's identity on it
};

// FILE_ID_INFO and its information class (Windows 8 on), which the headers for Windows XP lack.
struct WholeFileId {
    ULONGLONG volumeSerialNumber;
    BYTE fileId[16];
};
const int kFileIdInfoClass = 18;

// One walk's record of the directory links it meets. A link back to a folder the walk is
// inside would repeat that folder's tree until paths reach the limit, and two such links make
// the walk practically endless; a link to a target entered before would repeat its tree.
struct LinkWalk {
    int wholeDrive;   // the whole-drive walk, which also asks where each target lies
    DirectoryId *ids; // the targets entered through links so far
    int count;
    int capacity;
};

// Where a link's target lies by its final path, the path the system itself gives for it.
enum FinalPlace {
    kNoFinalPath, // not named: before Windows Vista, or a volume the system cannot name
    kOwnPath,     // the link's own path: a volume mounted into that folder, with no other name
    kElsewhere    // any other place
};

// Where the directory open in `h`, reached through the link `linkPath`, lies by its final
// path. The function is looked up here because Windows XP lacks it.
static FinalPlace ReadFinalPlace(HANDLE h, const char *linkPath)
{
    typedef DWORD(WINAPI * FinalPathFn)(HANDLE, LPSTR, DWORD, DWORD);
    FinalPathFn finalPath = (FinalPathFn)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                                "GetFinalPathNameByHandleA");
    if (finalPath == NULL)
        return kNoFinalPath;
    // Room for "\\?\" before the longest path a walk builds: a longer final path cannot be
    // the link's own.
    char path[MAX_PATH + 4];
    DWORD length = finalPath(h, path, sizeof path, 0 /* FILE_NAME_NORMALIZED | VOLUME_NAME_DOS */);
    if (length == 0)
        return kNoFinalPath;
    if (length >= sizeof path)
        return kElsewhere;
    // \\?\X:\... for a drive letter or a folder a volume is mounted into, \\?\UNC\... for a share.
    char *target = strncmp(path, "\\\\?\\", 4) == 0 ? path + 4 : path;
    size_t targetLength = strlen(target);
    if (targetLength > 3 && EndsInBackslash(target))
        target[--targetLength] = '\0';
    size_t linkLength = strlen(linkPath);
    if (linkLength > 3 && EndsInBackslash(linkPath))
        --linkLength;
    return linkLength == targetLength &&
                   CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, target, (int)targetLength,
                                  linkPath, (int)linkLength) == CSTR_EQUAL
               ? kOwnPath
               : kElsewhere;
}

// Identifies the file open in `h`. The function of the 128-bit identity is looked up here
// because Windows XP lacks it; a file system that does not give that identity (FAT) answers
// with the 64-bit index.
static int ReadFileId(HANDLE h, DirectoryId *id)
{
    typedef BOOL(WINAPI * FileInfoExFn)(HANDLE, int, LPVOID, DWORD);
    FileInfoExFn fileInfoEx = (FileInfoExFn)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                                   "GetFileInformationByHandleEx");
    memset(id, 0, sizeof *id);
    WholeFileId whole;
    if (fileInfoEx != NULL && fileInfoEx(h, kFileIdInfoClass, &whole, sizeof whole)) {
        id->whole = 1;
        id->volume = whole.volumeSerialNumber;
        memcpy(id->file, whole.fileId, sizeof id->file);
        return 1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return 0;
    id->volume = info.dwVolumeSerialNumber;
    memcpy(id->file, &info.nFileIndexLow, sizeof info.nFileIndexLow);
    memcpy(id->file + sizeof info.nFileIndexLow, &info.nFileIndexHigh, sizeof info.nFileIndexHigh);
    return 1;
}

// Identifies the directory that `path` leads to, following any link on the way; with
// `place`, also where it lies by its final path.
static int ReadDirectoryId(const char *path, DirectoryId *id, FinalPlace *place)
{
    HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int ok = ReadFileId(h, id);
    if (ok && place != NULL)
        *place = ReadFinalPlace(h, path);
    CloseHandle(h);
    return ok;
}

static int SameDirectory(const DirectoryId *a, const DirectoryId *b)
{
    return a->whole == b->whole && a->volume == b->volume &&
           memcmp(a->file, b->file, sizeof a->file) == 0;
}

// Whether the walk may enter the linked directory `path`, listed in the folder whose path
// (with its backslash) is the first `prefixLength` characters.
// The whole-drive walk enters a link only where it is the only way in: where the system names
// the target's final path, only when that is the link's own path (a volume mounted into that
// folder, with no other name). Any other target it reaches by its ordinary path on a fixed
// drive, or must not search at all: a share, a CD-ROM or removable drive.
// The walks that go by name follow links wherever they lead. They, and the whole-drive walk
// where no final path is named, enter no link to a folder the walk is inside or to a target
// entered through a link before.
static int MayEnterLink(LinkWalk *walk, const char *path, int prefixLength)
{
    DirectoryId target;
    FinalPlace place = kNoFinalPath;
    // A target that cannot be identified is left to the enumeration, as any folder is.
    if (!ReadDirectoryId(path, &target, walk->wholeDrive ? &place : NULL))
        return 1;
    if (place != kNoFinalPath)
        return place == kOwnPath;
    for (int i = 0; i < walk->count; ++i) {
        if (SameDirectory(&walk->ids[i], &target))
            return 0;
    }
    // The folders the walk is inside: the one the link is listed in, each one above it, and
    // the root "X:\", which keeps its backslash.
    char above[MAX_PATH];
    lstrcpynA(above, path, prefixLength + 1);
    for (int end = LastBackslash(above); end >= 2; end = LastBackslash(above)) {
        above[end == 2 ? 3 : end] = '\0';
        DirectoryId folder;
        if (ReadDirectoryId(above, &folder, NULL) && SameDirectory(&folder, &target))
            return 0;
        if (end == 2)
            break;
    }
    if (walk->count == walk->capacity) {
        int capacity = walk->capacity == 0 ? 16 : walk->capacity * 2;
        DirectoryId *grown =
            static_cast<DirectoryId *>(realloc(walk->ids, capacity * sizeof(DirectoryId)));
        // Without room to remember it the link is still walked, as it always was.
        if (grown == NULL)
            return 1;
        walk->ids = grown;
        walk->capacity = capacity;
    }
    walk->ids[walk->count++] = target;
    return 1;
}

// Searches the tree below `start` (or the current directory when NULL) for a file called
// `name`, in listed order and depth first, passing over hidden entries. On a find, the
// file's full path goes into `result` (MAX_PATH bytes, cut to fit, the rest NUL-filled).
// Each level keeps one enumeration, one entry and its own path, and closes them itself.
// Directory links are checked before they are entered, by the rules of `walk`; other entries
// cost no more than their listing.
static int FindFileInTree(const char *name, char *result, const char *start, LinkWalk *walk)
{
    char current[MAX_PATH];
    if (start == NULL) {
        if (_getcwd(current, MAX_PATH) == NULL)
            return 0;
        start = current;
    }
    // The level's pattern, start\*.*; without the pattern, the prefix of every entry's path.
    // A pattern that does not fit cannot be enumerated: the level counts as empty.
    char prefix[MAX_PATH];
    if (!JoinPath(prefix, MAX_PATH, start, "*.*"))
        return 0;
    int prefixLength = lstrlenA(prefix) - 3;

    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(prefix, &entry);
    prefix[prefixLength] = '\0';
    if (find == INVALID_HANDLE_VALUE)
        return 0;

    int nameLength = lstrlenA(name);
    int found = 0;
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN)
            continue;
        int entryLength = lstrlenA(entry.cFileName);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (lstrcmpA(entry.cFileName, ".") == 0 || lstrcmpA(entry.cFileName, "..") == 0)
                continue;
            // A subdirectory whose path does not fit could not be enumerated either.
            if (!AppendText(prefix, MAX_PATH, entry.cFileName))
                continue;
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                MayEnterLink(walk, prefix, prefixLength))
                found = FindFileInTree(name, result, prefix, walk);
            prefix[prefixLength] = '\0';
        } else if (entryLength == nameLength && lstrcmpiA(entry.cFileName, name) == 0) {
            memset(result, 0, MAX_PATH);
            lstrcpyA(result, prefix);
            lstrcpynA(result + prefixLength, entry.cFileName, MAX_PATH - prefixLength);
            found = 1;
        }
    } while (!found && FindNextFileA(find, &entry));
    FindClose(find);
    return found;
}

// Searches the tree below the current directory by name, as a walk of its own.
static int FindBelowCurrentDirectory(const char *name, char *result)
{
    LinkWalk walk = {0, NULL, 0, 0};
    int found = FindFileInTree(name, result, NULL, &walk);
    free(walk.ids);
    return found;
}

// Ends the path of a found file just after the backslash before its first folder named BIN,
// which leaves the installation root. 0, path untouched, when no folder is named BIN.
static int CutAtBin(char *path)
{
    char upper[MAX_PATH];
    lstrcpynA(upper, path, MAX_PATH);
    CharUpperBuffA(upper, lstrlenA(upper));
    for (int i = 1; upper[i] != '\0'; ++i) {
        if (upper[i - 1] == '\\' && strncmp(upper + i, "BIN", 3) == 0 &&
            (upper[i + 3] == '\\' || upper[i + 3] == '\0')) {
            path[i] = '\0';
            return 1;
        }
    }
    return 0;
}

// Searches the given folders (from each drive's root) of every fixed drive in letter order,
// stopping at the first find, as one walk: `wholeDrive` for the whole-drive walk's rules on
// links. Only fixed drives are made current; each keeps its own current directory. The
// caller puts its own drive back.
static int SearchFixedDrives(const char *name, char *result, const char *const *folders,
                             int folderCount, int wholeDrive)
{
    LinkWalk walk = {wholeDrive, NULL, 0, 0};
    int found = 0;
    char root[] = "A:\\";
    for (char letter = 'A'; !found && letter <= 'Z'; ++letter) {
        root[0] = letter;
        if (GetDriveTypeA(root) != DRIVE_FIXED)
            continue;
        SavedPlace drive;
        if (_chdrive(letter - 'A' + 1) != 0 || !SavePlace(&drive))
            continue;
        for (int i = 0; !found && i < folderCount; ++i) {
            if (ChangeDirectory(folders[i]))
                found = FindFileInTree(name, result, NULL, &walk);
        }
        RestorePlace(&drive);
    }
    free(walk.ids);
    return found;
}

// Looks in the BIN folder beside the project folder that the earlier settings file `settings`
// names, then in the product folders of every fixed drive. Current drive and directory, and
// each visited drive's own, are put back.
static int FindInProductFolders(const char *settings, const char *name, char *result)
{
    SavedPlace caller;
    if (!SavePlace(&caller))
        return 0;

    char project[kProjectPathSize];
    GetPrivateProfileStringA("PATHS", "PROJECT PATH", "", project, kProjectPathSize, settings);
    int found = 0;
    if (project[0] != '\0') {
        // A project folder on another drive moves that drive's own directory too: note it
        // and put it back, so that the visit leaves no trace there.
        char otherDrive[4] = {'=', project[0], ':', '\0'};
        char callerDrive[2] = {caller.directory[0], '\0'};
        CharUpperBuffA(otherDrive, 3);
        CharUpperBuffA(callerDrive, 1);
        int other = project[1] == ':' && otherDrive[1] != callerDrive[0];
        char otherSaved[MAX_PATH];
        int otherHad = 0;
        if (other) {
            DWORD n = GetEnvironmentVariableA(otherDrive, otherSaved, MAX_PATH);
            otherHad = n > 0 && n < MAX_PATH;
        }
        if (ChangeDirectory(project) && ChangeDirectory("..") && ChangeDirectory("BIN"))
            found = FindBelowCurrentDirectory(name, result);
        ChangeDirectory(caller.directory);
        if (other)
            SetEnvironmentVariableA(otherDrive, otherHad ? otherSaved : NULL);
    }

    if (!found) {
        static const char *const productFolders[] = {"\\TARNWELL32\\BIN", "\\TARNWL\\BIN"};
        // The product folders go by name, links or not.
        found = SearchFixedDrives(name, result, productFolders, 2, 0);
    }
    RestorePlace(&caller);
    return found;
}

// Walks the whole of each fixed drive in letter order. Current drive and directory, and each
// visited drive's own, are put back.
static int FindOnFixedDrives(const char *name, char *result)
{
    SavedPlace caller;
    if (!SavePlace(&caller))
        return 0;

    static const char *const wholeDrive[] = {"\\"};
    int found = SearchFixedDrives(name, result, wholeDrive, 1, 1);
    RestorePlace(&caller);
    return found;
}

static int FindInstallation(char *rootOut)
{
    if (rootOut == NULL)
        return 0;
    char settings[MAX_PATH];
    LocateEarlierSettings(settings, kSettingsFileName);
    char keys[kKeyListSize];
    DWORD keysLength;
    if (!ReadAppletKeys(settings, keys, &keysLength))
        return 0;
    char value[kAppletValueSize];
    GetPrivateProfileStringA(kAppletsSection, keys, kEmpty, value, kAppletValueSize, settings);
    if (IsEmptyMarker(value) || ReadAppletExecutable(value) == NULL)
        return 0;

    if (FindInProductFolders(settings, kMarkerFile, rootOut) ||
        FindOnFixedDrives(kMarkerFile, rootOut))
        return CutAtBin(rootOut);
    return 0;
}

static int ExamineDirectory(const char *directory)
{
    // The argument's BIN folder (an empty argument names BIN below the current directory).
    // One that does not fit is refused before anything moves.
    char path[MAX_PATH];
    if (directory == NULL || !JoinRelative(path, MAX_PATH, directory, "BIN"))
        return 0;
    char settings[MAX_PATH];
    LocateEarlierSettings(settings, kSettingsFileName);
    char keys[kKeyListSize];
    DWORD keysLength;
    if (!ReadAppletKeys(settings, keys, &keysLength))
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
    for (const char *key = keys; !any && key < keys + keysLength && *key != '\0';
         key += lstrlenA(key) + 1) {
        char value[kAppletValueSize];
        GetPrivateProfileStringA(kAppletsSection, key, kEmpty, value, kAppletValueSize, settings);
        if (IsEmptyMarker(value))
            continue;
        const char *applet = ReadAppletExecutable(value);
        if (applet != NULL)
            any = FindBelowCurrentDirectory(applet, found);
    }
    RestorePlace(&argumentsDrive);
    return any;
}

int WINAPI FindTarnwell(char *rootOut)
{
    return RunQuietly(FindInstallation, rootOut);
}

int WINAPI IsTarnwellInDirectory(const char *directory)
{
    return RunQuietly(ExamineDirectory, directory);
}

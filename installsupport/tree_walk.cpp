// The locator's walk of a directory tree and its rules on directory links; see tree_walk.h.
#include "tree_walk.h"

#include "kitpaths.h"
#include "librarysearch.h"

#include <direct.h>
#include <stdlib.h>
#include <string.h>

// A directory as the file system knows it, whatever path or link led there. The 64-bit file
// index is not unique on every file system (ReFS gives two folders one index), so the 128-bit
// identity is taken where the system gives it; the two kinds are never compared with each other.
struct DirectoryId {
    int whole;        // the 128-bit identity, else the 64-bit index and 32-bit volume serial
    ULONGLONG volume; // the volume's serial number
    BYTE file[16];    // the file's identity on it
};

namespace
{

// FILE_ID_INFO and its information class (Windows 8 on), which the headers for Windows XP lack.
struct WholeFileId {
    ULONGLONG volumeSerialNumber;
    BYTE fileId[16];
};
const int kFileIdInfoClass = 18;

// Where a link's target lies by its final path, the path the system itself gives for it.
enum FinalPlace {
    kNoFinalPath, // not named: before Windows Vista, or a volume the system cannot name
    kOwnPath,     // the link's own path: a volume mounted into that folder, with no other name
    kElsewhere    // any other place
};

// Where the directory open in `h`, reached through the link `linkPath`, lies by its final
// path. The function is looked up here because Windows XP lacks it.
FinalPlace ReadFinalPlace(HANDLE h, const char *linkPath)
{
    typedef DWORD(WINAPI * FinalPathFn)(HANDLE, LPSTR, DWORD, DWORD);
    FinalPathFn finalPath = KernelFunction<FinalPathFn>("GetFinalPathNameByHandleA");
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
                   CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, target,
                                  static_cast<int>(targetLength), linkPath,
                                  static_cast<int>(linkLength)) == CSTR_EQUAL
               ? kOwnPath
               : kElsewhere;
}

// Identifies the file open in `h`. The function of the 128-bit identity is looked up here
// because Windows XP lacks it; a file system that does not give that identity (FAT) answers
// with the 64-bit index.
int ReadFileId(HANDLE h, DirectoryId *id)
{
    typedef BOOL(WINAPI * FileInfoExFn)(HANDLE, int, LPVOID, DWORD);
    FileInfoExFn fileInfoEx = KernelFunction<FileInfoExFn>("GetFileInformationByHandleEx");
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
int ReadDirectoryId(const char *path, DirectoryId *id, FinalPlace *place)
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

int SameDirectory(const DirectoryId *a, const DirectoryId *b)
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
int MayEnterLink(LinkWalk *walk, const char *path, int prefixLength)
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

} // namespace

LinkWalk StartLinkWalk(int wholeDrive)
{
    LinkWalk walk = {wholeDrive, NULL, 0, 0};
    return walk;
}

void EndLinkWalk(LinkWalk *walk)
{
    free(walk->ids);
    walk->ids = NULL;
    walk->count = 0;
    walk->capacity = 0;
}

// Each level keeps one enumeration, one entry and its own path, and closes them itself.
// Directory links are checked before they are entered, by the rules of `walk`; other entries
// cost no more than their listing.
int FindFileInTree(const char *name, char *result, const char *start, LinkWalk *walk)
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

int FindBelowCurrentDirectory(const char *name, char *result)
{
    LinkWalk walk = StartLinkWalk(0);
    int found = FindFileInTree(name, result, NULL, &walk);
    EndLinkWalk(&walk);
    return found;
}

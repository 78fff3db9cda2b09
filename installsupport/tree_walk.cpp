// The locator's walk of a directory tree and its rules on directory links; see tree_walk.h.
#include "tree_walk.h"

#include "kitpaths.h"
#include "librarysearch.h"

#include <direct.h>
#include <winioctl.h>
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

// Identifies the directory that `path` leads to, following any link on the way.
int ReadDirectoryId(const char *path, DirectoryId *id)
{
    HANDLE h = CreateFileA(path, FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int ok = ReadFileId(h, id);
    CloseHandle(h);
    return ok;
}

int SameDirectory(const DirectoryId *a, const DirectoryId *b)
{
    return a->whole == b->whole && a->volume == b->volume &&
           memcmp(a->file, b->file, sizeof a->file) == 0;
}

// A mount point's reparse data as FSCTL_GET_REPARSE_POINT gives it: the header of every
// Microsoft tag, then where the two names lie in the path buffer that follows (offsets and
// lengths in bytes; the names are UTF-16 and need not end in a NUL). Only the kit's own
// layout is written here: the system's is in the driver kit's headers.
struct MountPointData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
};
const size_t kMountPointHeader = sizeof(MountPointData); // where the path buffer begins

// "\??\Volume{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}\": how a mount point names a whole volume.
const char kVolumePrefix[] = "\\??\\Volume{";
const int kVolumeNameLength = 49;

// Whether the UTF-16 text `name` of kVolumeNameLength characters is a whole volume's name, as
// above; if so, it goes into `volume` as its volume GUID path, "\\?\Volume{...}\".
int ReadVolumeName(const WCHAR *name, char *volume)
{
    for (int i = 0; i < kVolumeNameLength; ++i) {
        WCHAR c = name[i];
        int ok;
        if (i < 11)
            ok = c == static_cast<WCHAR>(kVolumePrefix[i]);
        else if (i == 19 || i == 24 || i == 29 || i == 34)
            ok = c == L'-';
        else if (i == 47)
            ok = c == L'}';
        else if (i == 48)
            ok = c == L'\\';
        else
            ok = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
        if (!ok)
            return 0;
        volume[i] = static_cast<char>(c);
    }
    volume[1] = '\\'; // "\??\" in the system's own namespace is "\\?\" for the Win32 calls
    volume[kVolumeNameLength] = '\0';
    return 1;
}

// The volume that the mount point `path` names, read from the link itself: `volume` (at least
// 50 bytes) gets its volume GUID path. 0 when the link cannot be read or names anything else:
// a folder (a junction), a share, a relative path, a part of a volume. The link is opened with
// FILE_FLAG_OPEN_REPARSE_POINT, so that the system opens the link and not what it names.
int ReadMountedVolume(const char *path, char *volume)
{
    HANDLE h = CreateFileA(
        path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    // Room for the largest reparse data there is; on the heap, since the walk recurses.
    BYTE *data = static_cast<BYTE *>(malloc(MAXIMUM_REPARSE_DATA_BUFFER_SIZE));
    DWORD size = 0;
    int ok = data != NULL && DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, NULL, 0, data,
                                             MAXIMUM_REPARSE_DATA_BUFFER_SIZE, &size, NULL);
    CloseHandle(h);
    if (ok) {
        MountPointData header;
        ok = size >= kMountPointHeader;
        if (ok) {
            memcpy(&header, data, sizeof header);
            size_t end = kMountPointHeader + header.substituteOffset + header.substituteLength;
            ok = header.tag == IO_REPARSE_TAG_MOUNT_POINT && end <= size;
        }
        if (ok) {
            WCHAR name[kVolumeNameLength];
            ok = header.substituteLength == sizeof name;
            if (ok) {
                memcpy(name, data + kMountPointHeader + header.substituteOffset, sizeof name);
                ok = ReadVolumeName(name, volume);
            }
        }
    }
    free(data);
    return ok;
}

// Whether `path` (no trailing backslash) and the volume name `name` (one) are one folder.
int IsOwnName(const char *path, const char *name)
{
    int nameLength = lstrlenA(name);
    if (nameLength > 0 && EndsInBackslash(name))
        --nameLength;
    int pathLength = lstrlenA(path);
    return pathLength == nameLength && CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path,
                                                      pathLength, name, nameLength) == CSTR_EQUAL;
}

// Whether the mount point `path` is the way into its volume that the whole-drive walk takes:
// the volume has no drive letter (a volume with one is walked by its letter, or not at all
// where that drive is not fixed), and `path` is the first of the folders the volume is mounted
// into that the system lists, so that a volume mounted into several folders is walked once at
// most, and one mounted into a folder of its own never loops. Only the volume's name is asked
// about: nothing on the volume is opened.
int IsWayIntoVolume(const char *path, const char *volume)
{
    // The names, each closed by a NUL and the list by one more; tried again once at the size
    // the system asks for.
    DWORD size = 2 * MAX_PATH;
    char *names = static_cast<char *>(malloc(size));
    DWORD needed = 0;
    int listed = names != NULL && GetVolumePathNamesForVolumeNameA(volume, names, size, &needed);
    if (names != NULL && !listed && GetLastError() == ERROR_MORE_DATA && needed > size) {
        free(names);
        size = needed;
        names = static_cast<char *>(malloc(size));
        listed = names != NULL && GetVolumePathNamesForVolumeNameA(volume, names, size, &needed);
    }
    int way = listed && IsOwnName(path, names);
    for (const char *name = names; way && *name != '\0'; name += lstrlenA(name) + 1) {
        if (lstrlenA(name) == 3 && name[1] == ':' && name[2] == '\\')
            way = 0; // a drive letter
    }
    free(names);
    return way;
}

// Whether the whole-drive walk may enter the linked directory `path`, listed with the reparse
// tag `tag`. It enters a link only where it is the only way in: a volume mounted into that
// folder, with no other name. Any other target it reaches by its ordinary path on a fixed
// drive, or must not search at all: a share, a CD-ROM or removable drive. The link is decided
// without opening what it names: that could sign in to another machine with the caller's
// account, or wait on one that is away. So only a mount point is opened, and only as itself.
// A symbolic link, any other tag, and a reparse point listed without a tag (Wine lists its
// links so) are passed over unopened.
int MayEnterMountPoint(const char *path, DWORD tag)
{
    char volume[kVolumeNameLength + 1];
    return tag == IO_REPARSE_TAG_MOUNT_POINT && ReadMountedVolume(path, volume) &&
           IsWayIntoVolume(path, volume);
}

// Whether a walk by name may enter the linked directory `path`, listed in the folder whose
// path (with its backslash) is the first `prefixLength` characters. These walks follow links
// wherever they lead, but enter no link to a folder the walk is inside or to a target entered
// through a link before.
int MayFollowLink(LinkWalk *walk, const char *path, int prefixLength)
{
    DirectoryId target;
    // A target that cannot be identified is left to the enumeration, as any folder is.
    if (!ReadDirectoryId(path, &target))
        return 1;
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
        if (ReadDirectoryId(above, &folder) && SameDirectory(&folder, &target))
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
            // A link's tag is in the listing's dwReserved0 (Windows documents it so).
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                (walk->wholeDrive ? MayEnterMountPoint(prefix, entry.dwReserved0)
                                  : MayFollowLink(walk, prefix, prefixLength)))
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

// Where an earlier settings file is read: the user's VirtualStore copy or the Windows
// directory's; see earlier_settings.h.
#include "earlier_settings.h"
#include "kitpaths.h"
#include "librarysearch.h"

namespace
{

// The shell's local application data folder and its "current path" form: shlobj.h is not
// included for two numbers.
const int kLocalAppDataFolder = 0x001c; // CSIDL_LOCAL_APPDATA
const DWORD kFolderAsItIs = 0;          // SHGFP_TYPE_CURRENT

// A folder path the VirtualStore can lie under: a drive's "X:\..." or a share's "\\...". A
// relative one would move with the current directory, which the locator changes.
bool IsFullFolder(const char *path)
{
    return IsDrivePath(path) || IsNetworkPath(path);
}

// The calling user's local application data folder into `folder` (MAX_PATH bytes): the
// variable that names it, or else the shell's folder of that kind. shell32.dll is loaded only
// then, from the system directory, so that the library imports nothing beyond the kernel.
bool ReadLocalAppData(char *folder)
{
    DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH && IsFullFolder(folder))
        return true;
    typedef HRESULT(WINAPI * FolderPathFn)(HWND, int, HANDLE, DWORD, LPSTR);
    HMODULE shell = LoadSystemLibrary("shell32.dll");
    if (shell == NULL)
        return false;
    FolderPathFn folderPath = LibraryFunction<FolderPathFn>(shell, "SHGetFolderPathA");
    folder[0] = '\0';
    bool found = folderPath != NULL &&
                 folderPath(NULL, kLocalAppDataFolder, NULL, kFolderAsItIs, folder) == S_OK &&
                 IsFullFolder(folder);
    FreeLibrary(shell);
    return found;
}

// The VirtualStore copy of the Windows directory's `name` below the folder `localAppData`
// into `copy` (MAX_PATH bytes). The VirtualStore holds the redirected folder's path without its
// drive: C:\WINDOWS\TW300.INI is <local app data>\VirtualStore\WINDOWS\TW300.INI.
bool VirtualStorePath(char *copy, const char *localAppData, const char *name)
{
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !IsDrivePath(windows))
        return false;
    char store[MAX_PATH];
    char folder[MAX_PATH];
    return JoinPath(store, MAX_PATH, localAppData, "VirtualStore") &&
           JoinPath(folder, MAX_PATH, store, windows + 3) && JoinPath(copy, MAX_PATH, folder, name);
}

// The full path of the calling user's VirtualStore copy of `name` into `path` (MAX_PATH
// bytes), when that copy is a file.
bool FindVirtualStoreCopy(char *path, const char *localAppData, const char *name)
{
    char copy[MAX_PATH];
    if (!VirtualStorePath(copy, localAppData, name))
        return false;
    DWORD attributes = GetFileAttributesA(copy);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    lstrcpyA(path, copy);
    return true;
}

// The desktop user's VirtualStore copy of `name` below that user's `profile` folder into
// `path` (MAX_PATH bytes). That user owns everything below the folder: a link there would send
// the administrator's read, and with it the administrator's credentials, to any place, a
// network host included. So each part below the folder is checked in its parent's listing
// before the file is opened: every folder a folder, the copy a file, and none a link.
bool FindDesktopUsersCopy(char *path, const char *profile, const char *name)
{
    char localAppData[MAX_PATH];
    char copy[MAX_PATH];
    if (!JoinPath(localAppData, MAX_PATH, profile, "AppData\\Local") ||
        !VirtualStorePath(copy, localAppData, name))
        return false;
    for (char *p = copy + DirectoryLength(profile);; p += CharacterSize(p)) {
        if (*p != '\\' && *p != '\0')
            continue;
        char end = *p;
        *p = '\0';
        bool listed = IsListedWithoutLink(copy, end != '\0');
        *p = end;
        if (!listed)
            return false;
        if (end == '\0')
            break;
    }
    lstrcpyA(path, copy);
    return true;
}

} // namespace

void LocateEarlierSettings(const DesktopUser &desktop, char *path, const char *name)
{
    if (desktop.another) {
        if (desktop.profile[0] != '\0' && FindDesktopUsersCopy(path, desktop.profile, name))
            return;
    } else {
        char localAppData[MAX_PATH];
        if (ReadLocalAppData(localAppData) && FindVirtualStoreCopy(path, localAppData, name))
            return;
    }
    lstrcpynA(path, name, MAX_PATH);
}

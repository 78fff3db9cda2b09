// Where an earlier settings file is read: the user's VirtualStore copy or the Windows
// directory's; see earlier_settings.h.
#include "earlier_settings.h"
#include "desktop_user.h"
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

// The full path of the VirtualStore copy of the Windows directory's `name` under the user's
// local application data folder `localAppData` into `path` (MAX_PATH bytes), when that copy is
// a file. The VirtualStore holds the redirected folder's path without its drive:
// C:\WINDOWS\TW300.INI is <local app data>\VirtualStore\WINDOWS\TW300.INI.
bool FindVirtualStoreCopy(char *path, const char *localAppData, const char *name)
{
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || !IsDrivePath(windows))
        return false;
    char store[MAX_PATH];
    char folder[MAX_PATH];
    char copy[MAX_PATH];
    if (!JoinPath(store, MAX_PATH, localAppData, "VirtualStore") ||
        !JoinPath(folder, MAX_PATH, store, windows + 3) || !JoinPath(copy, MAX_PATH, folder, name))
        return false;
    DWORD attributes = GetFileAttributesA(copy);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    lstrcpyA(path, copy);
    return true;
}

} // namespace

// When setup runs as another user than the one at the desktop, that user's copy holds the
// current settings and comes first; the caller's own copy next.
void LocateEarlierSettings(char *path, const char *name)
{
    char localAppData[MAX_PATH];
    if (ReadDesktopUserLocalAppData(localAppData) && IsFullFolder(localAppData) &&
        FindVirtualStoreCopy(path, localAppData, name))
        return;
    if (ReadLocalAppData(localAppData) && FindVirtualStoreCopy(path, localAppData, name))
        return;
    lstrcpynA(path, name, MAX_PATH);
}

// The user at the desktop and that user's profile folder (desktop_user.h): the shell's user from
// the session's process list, the folder from the system's profile list, which only
// administrators may change.
#include "desktop_user.h"
#include "kitpaths.h"
#include "librarysearch.h"

#include <string.h>
#include <wtsapi32.h>

namespace
{

const char kProfileList[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\";

typedef BOOL(WINAPI *OpenProcessTokenFn)(HANDLE, DWORD, PHANDLE);
typedef BOOL(WINAPI *OpenThreadTokenFn)(HANDLE, DWORD, BOOL, PHANDLE);
typedef BOOL(WINAPI *GetTokenInformationFn)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
typedef BOOL(WINAPI *EqualSidFn)(PSID, PSID);
typedef BOOL(WINAPI *IsValidSidFn)(PSID);
typedef BOOL(WINAPI *SidToTextFn)(PSID, LPSTR *);
typedef LONG(WINAPI *OpenKeyFn)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
typedef LONG(WINAPI *QueryValueFn)(HKEY, LPCWSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
typedef LONG(WINAPI *CloseKeyFn)(HKEY);
typedef BOOL(WINAPI *EnumerateProcessesFn)(HANDLE, DWORD, DWORD, PWTS_PROCESS_INFOW *, DWORD *);
typedef void(WINAPI *FreeMemoryFn)(PVOID);

struct Security {
    OpenProcessTokenFn openProcessToken;
    OpenThreadTokenFn openThreadToken;
    GetTokenInformationFn getTokenInformation;
    EqualSidFn equalSid;
    IsValidSidFn isValidSid;
    SidToTextFn sidToText;
    OpenKeyFn openKey;
    QueryValueFn queryValue;
    CloseKeyFn closeKey;
};

// All of advapi32's functions used here, or false. They and the process list's (wtsapi32) are
// taken at run time from the system directory, so that the library imports only the kernel,
// the window code and the C runtime.
bool LoadSecurity(HMODULE advapi, Security *security)
{
    security->openProcessToken = LibraryFunction<OpenProcessTokenFn>(advapi, "OpenProcessToken");
    security->openThreadToken = LibraryFunction<OpenThreadTokenFn>(advapi, "OpenThreadToken");
    security->getTokenInformation =
        LibraryFunction<GetTokenInformationFn>(advapi, "GetTokenInformation");
    security->equalSid = LibraryFunction<EqualSidFn>(advapi, "EqualSid");
    security->isValidSid = LibraryFunction<IsValidSidFn>(advapi, "IsValidSid");
    security->sidToText = LibraryFunction<SidToTextFn>(advapi, "ConvertSidToStringSidA");
    security->openKey = LibraryFunction<OpenKeyFn>(advapi, "RegOpenKeyExA");
    security->queryValue = LibraryFunction<QueryValueFn>(advapi, "RegQueryValueExW");
    security->closeKey = LibraryFunction<CloseKeyFn>(advapi, "RegCloseKey");
    return security->openProcessToken != NULL && security->openThreadToken != NULL &&
           security->getTokenInformation != NULL && security->equalSid != NULL &&
           security->isValidSid != NULL && security->sidToText != NULL &&
           security->openKey != NULL && security->queryValue != NULL && security->closeKey != NULL;
}

// A token's user. A SID has at most 68 bytes; the buffer's size is passed to the call, so a
// longer answer fails instead of overrunning it.
struct TokenUserBuffer {
    union {
        TOKEN_USER user;
        BYTE bytes[sizeof(TOKEN_USER) + 128];
    };
};

// The caller's user: the thread's while it impersonates, else the process's. Only a thread
// without a token of its own falls back to the process's: one whose token cannot be read may
// be impersonating someone else, and is then no caller the kit can tell.
bool ReadCallerUser(const Security &security, TokenUserBuffer *buffer)
{
    HANDLE token = NULL;
    if (!security.openThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
        (GetLastError() != ERROR_NO_TOKEN ||
         !security.openProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)))
        return false;
    DWORD size = 0;
    bool read = security.getTokenInformation(token, TokenUser, buffer->bytes, sizeof buffer->bytes,
                                             &size) != FALSE &&
                buffer->user.User.Sid != NULL;
    CloseHandle(token);
    return read;
}

// The SID of the user of the session's shell, as text into `sid` (`size` bytes), when that
// user is not `caller`. The shell must be a process of the caller's own session: a shell
// window of another session's desktop says nothing about this one. Its user comes from the
// session's process list, which the Remote Desktop Services service gives an administrator for
// every user's processes: opening the shell's own token would need the debug privilege, and
// looking an account up by name asks a domain controller and fails for a cloud directory's.
bool FindOtherShellUser(const Security &security, PSID caller, char *sid, size_t size)
{
    HWND shell = GetShellWindow();
    DWORD shellProcess = 0;
    DWORD session = 0;
    if (shell == NULL || GetWindowThreadProcessId(shell, &shellProcess) == 0 || shellProcess == 0 ||
        !ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return false;

    HMODULE wts = LoadSystemLibrary("wtsapi32.dll");
    EnumerateProcessesFn enumerate =
        LibraryFunction<EnumerateProcessesFn>(wts, "WTSEnumerateProcessesW");
    FreeMemoryFn freeMemory = LibraryFunction<FreeMemoryFn>(wts, "WTSFreeMemory");
    PWTS_PROCESS_INFOW processes = NULL;
    DWORD count = 0;
    bool found = false;
    if (enumerate != NULL && freeMemory != NULL &&
        enumerate(WTS_CURRENT_SERVER_HANDLE, 0, 1, &processes, &count)) {
        for (DWORD i = 0; i < count; ++i) {
            const WTS_PROCESS_INFOW &process = processes[i];
            if (process.ProcessId != shellProcess || process.SessionId != session)
                continue;
            // A process whose user the list does not give (a caller without the right to it)
            // leaves the user unknown.
            char *text = NULL;
            if (process.pUserSid != NULL && security.isValidSid(process.pUserSid) &&
                !security.equalSid(process.pUserSid, caller) &&
                security.sidToText(process.pUserSid, &text)) {
                found = PathFits(strlen(text), size);
                if (found)
                    lstrcpyA(sid, text);
                LocalFree(text);
            }
            break;
        }
        freeMemory(processes);
    }
    if (wts != NULL)
        FreeLibrary(wts);
    return found;
}

// Whether the wide path `path` begins with a drive's root ("X:\") whose drive is a local fixed
// one: no network drive, and no removable one that anyone could bring.
bool IsOnFixedDrive(const wchar_t *path)
{
    wchar_t letter = path[0];
    if (!((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')) ||
        path[1] != L':' || path[2] != L'\\')
        return false;
    const wchar_t root[] = {letter, L':', L'\\', L'\0'};
    return GetDriveTypeW(root) == DRIVE_FIXED;
}

// The profile folder of the user `sid` into `profile` (MAX_PATH bytes), where it may be
// followed. The profile list's value (%SystemDrive%\Users\name, say) is expanded.
// A folder name outside the ANSI code page is taken by its short name. The folder itself is
// refused as a link: its user may change the folder as an object, and the system's own
// profiles are plain folders.
bool ReadProfileFolder(const Security &security, const char *sid, char *profile)
{
    char keyName[MAX_PATH] = "";
    if (!AppendText(keyName, MAX_PATH, kProfileList) || !AppendText(keyName, MAX_PATH, sid))
        return false;
    HKEY key = NULL;
    // The 64-bit view: a 32-bit library on 64-bit Windows would otherwise be shown the
    // redirected software key, which holds no profile list.
    if (security.openKey(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS)
        return false;
    wchar_t value[MAX_PATH];
    DWORD type = 0;
    DWORD size = sizeof value - sizeof value[0];
    LONG read = security.queryValue(key, L"ProfileImagePath", NULL, &type,
                                    reinterpret_cast<BYTE *>(value), &size);
    security.closeKey(key);
    if (read != ERROR_SUCCESS || (type != REG_EXPAND_SZ && type != REG_SZ))
        return false;
    value[size / sizeof value[0]] = L'\0';

    wchar_t folder[MAX_PATH];
    if (type == REG_EXPAND_SZ) {
        DWORD length = ExpandEnvironmentStringsW(value, folder, MAX_PATH);
        if (length == 0 || length > MAX_PATH)
            return false;
    } else {
        lstrcpyW(folder, value);
    }
    char ansi[MAX_PATH];
    if (!IsOnFixedDrive(folder) || !ExactAnsiPath(folder, ansi, MAX_PATH) || !IsDrivePath(ansi) ||
        !IsListedWithoutLink(ansi, true))
        return false;
    lstrcpyA(profile, ansi);
    return true;
}

} // namespace

bool IsListedWithoutLink(const char *path, bool folder)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(path, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
           ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

void FindDesktopUser(DesktopUser *user)
{
    user->another = false;
    user->profile[0] = '\0';
    HMODULE advapi = LoadSystemLibrary("advapi32.dll");
    Security security;
    TokenUserBuffer caller;
    // A SID as text: "S-1-" and up to 15 numbers of at most 10 digits, each after a dash.
    char sid[192];
    if (LoadSecurity(advapi, &security) && ReadCallerUser(security, &caller) &&
        FindOtherShellUser(security, caller.user.User.Sid, sid, sizeof sid)) {
        user->another = true;
        ReadProfileFolder(security, sid, user->profile);
    }
    if (advapi != NULL)
        FreeLibrary(advapi);
}

// The local application data folder of the user at the desktop; see desktop_user.h. The
// security functions (advapi32) and the shell's folder function (shell32) are taken at run
// time from libraries of the system directory, so that the library imports only the kernel,
// the window code and the C runtime.
#include "desktop_user.h"
#include "librarysearch.h"

#include <windows.h>

namespace
{

// Not in the headers of older SDKs' XP targets; XP refuses it, and then the older right is
// asked for.
const DWORD kQueryLimitedInformation = 0x1000; // PROCESS_QUERY_LIMITED_INFORMATION
const int kLocalAppDataFolder = 0x001c;        // CSIDL_LOCAL_APPDATA
const DWORD kFolderAsItIs = 0;                 // SHGFP_TYPE_CURRENT

typedef BOOL(WINAPI *OpenProcessTokenFn)(HANDLE, DWORD, PHANDLE);
typedef BOOL(WINAPI *OpenThreadTokenFn)(HANDLE, DWORD, BOOL, PHANDLE);
typedef BOOL(WINAPI *GetTokenInformationFn)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
typedef BOOL(WINAPI *EqualSidFn)(PSID, PSID);
typedef HRESULT(WINAPI *FolderPathFn)(HWND, int, HANDLE, DWORD, LPSTR);

struct Security {
    OpenProcessTokenFn openProcessToken;
    OpenThreadTokenFn openThreadToken;
    GetTokenInformationFn getTokenInformation;
    EqualSidFn equalSid;
};

// A token's user. A SID has at most 68 bytes; the buffer's size is passed to the call, so a
// longer answer fails instead of overrunning it.
struct TokenUserBuffer {
    union {
        TOKEN_USER user;
        BYTE bytes[sizeof(TOKEN_USER) + 128];
    };
};

bool ReadTokenUser(const Security &security, HANDLE token, TokenUserBuffer *buffer)
{
    DWORD size = 0;
    return security.getTokenInformation(token, TokenUser, buffer->bytes, sizeof buffer->bytes,
                                        &size) != FALSE &&
           buffer->user.User.Sid != NULL;
}

// The shell's token, opened for asking about its user and for acting as that user; NULL
// where there is no shell or it cannot be opened.
HANDLE OpenShellToken(const Security &security)
{
    HWND shell = GetShellWindow();
    DWORD processId = 0;
    if (shell == NULL || GetWindowThreadProcessId(shell, &processId) == 0 || processId == 0)
        return NULL;
    HANDLE process = OpenProcess(kQueryLimitedInformation, FALSE, processId);
    if (process == NULL)
        process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (process == NULL)
        return NULL;
    HANDLE token = NULL;
    if (!security.openProcessToken(process, TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE,
                                   &token))
        token = NULL;
    CloseHandle(process);
    return token;
}

// The caller's token: the thread's while it impersonates, else the process's.
HANDLE OpenCallerToken(const Security &security)
{
    HANDLE token = NULL;
    if (security.openThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token))
        return token;
    if (security.openProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return token;
    return NULL;
}

// True when the shell's token belongs to a user other than the caller.
bool IsAnotherUser(const Security &security, HANDLE shellToken)
{
    HANDLE callerToken = OpenCallerToken(security);
    if (callerToken == NULL)
        return false;
    TokenUserBuffer shellUser;
    TokenUserBuffer callerUser;
    bool another = ReadTokenUser(security, shellToken, &shellUser) &&
                   ReadTokenUser(security, callerToken, &callerUser) &&
                   !security.equalSid(shellUser.user.User.Sid, callerUser.user.User.Sid);
    CloseHandle(callerToken);
    return another;
}

// The folder of the token's user, from the shell, into `folder` (MAX_PATH bytes).
bool ReadUsersFolder(HANDLE token, char *folder)
{
    HMODULE shell32 = LoadSystemLibrary("shell32.dll");
    FolderPathFn folderPath = LibraryFunction<FolderPathFn>(shell32, "SHGetFolderPathA");
    folder[0] = '\0';
    bool found = folderPath != NULL &&
                 folderPath(NULL, kLocalAppDataFolder, token, kFolderAsItIs, folder) == S_OK &&
                 folder[0] != '\0';
    if (shell32 != NULL)
        FreeLibrary(shell32);
    return found;
}

} // namespace

bool ReadDesktopUserLocalAppData(char *folder)
{
    HMODULE advapi = LoadSystemLibrary("advapi32.dll");
    Security security;
    security.openProcessToken = LibraryFunction<OpenProcessTokenFn>(advapi, "OpenProcessToken");
    security.openThreadToken = LibraryFunction<OpenThreadTokenFn>(advapi, "OpenThreadToken");
    security.getTokenInformation =
        LibraryFunction<GetTokenInformationFn>(advapi, "GetTokenInformation");
    security.equalSid = LibraryFunction<EqualSidFn>(advapi, "EqualSid");
    bool found = false;
    if (security.openProcessToken != NULL && security.openThreadToken != NULL &&
        security.getTokenInformation != NULL && security.equalSid != NULL) {
        HANDLE shellToken = OpenShellToken(security);
        if (shellToken != NULL) {
            found = IsAnotherUser(security, shellToken) && ReadUsersFolder(shellToken, folder);
            CloseHandle(shellToken);
        }
    }
    if (advapi != NULL)
        FreeLibrary(advapi);
    return found;
}

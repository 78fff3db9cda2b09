// A user at the desktop other than the one the library runs as, for the tests of the
// locator and the migration.
//
// Where an administrator's name and password were given to a standard user's consent prompt,
// setup runs as that administrator while the shell belongs to the user at the desktop. Wine
// has one user and no elevation: its shell, where there is one, is always the caller's. So
// these seams answer what the library asks on its way to that user's folder: its USER32
// GetShellWindow gives a window of the test program (whose process, the test's own, the
// library then opens for real), and its run-time look-ups of the token functions and the
// shell's folder function are routed through here. With Desktop::Another, the shell
// process's token reports another user's SID and the shell answers that token's local
// application data folder with a folder the test made. Every handle the library opens on the
// way is noted, so that a test can see it closed.
#ifndef DESKTOP_USER_SEAM_H
#define DESKTOP_USER_SEAM_H

#include "kit_library.h"

#include <set>
#include <shlobj.h>
#include <string>
#include <windows.h>

namespace desktop
{

enum class Desktop {
    Real,       // the system's answers throughout
    NoShell,    // no shell window, as for setup run as a service
    Unopenable, // a shell whose process the caller may not open
    Same,       // a shell of the caller's own user
    Another,    // a shell of another user, whose folder is `g_folder`
    AnotherXp,  // the same where the limited query right is refused, as on Windows XP
};
inline Desktop g_desktop = Desktop::Real;
inline std::string g_folder;            // the other user's local application data folder
inline std::set<HANDLE> g_open;         // process and token handles opened and not yet closed
inline HANDLE g_shellProcess = nullptr; // the shell's process handle, once opened
inline HANDLE g_shellToken = nullptr;   // its token, once opened
inline int g_folderAsked = 0;           // the shell's folder asked for with the shell's token

inline HWND(WINAPI *RealGetShellWindow)();
inline HANDLE(WINAPI *RealOpenProcess)(DWORD, BOOL, DWORD);
inline BOOL(WINAPI *RealCloseHandle)(HANDLE);
inline FARPROC(WINAPI *RealGetProcAddress)(HMODULE, LPCSTR);

// A window of this program, so that the "shell" process is the test's own.
inline HWND OwnWindow()
{
    static HWND window =
        CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);
    return window;
}

inline HWND WINAPI SeamGetShellWindow()
{
    if (g_desktop == Desktop::Real)
        return RealGetShellWindow();
    return g_desktop == Desktop::NoShell ? NULL : OwnWindow();
}

inline HANDLE WINAPI SeamOpenProcess(DWORD access, BOOL inherit, DWORD id)
{
    const DWORD limited = 0x1000; // PROCESS_QUERY_LIMITED_INFORMATION
    if (g_desktop == Desktop::Unopenable ||
        (g_desktop == Desktop::AnotherXp && access == limited)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return NULL;
    }
    HANDLE h = RealOpenProcess(access, inherit, id);
    if (h != NULL) {
        g_open.insert(h);
        g_shellProcess = h;
    }
    return h;
}

inline BOOL WINAPI SeamCloseHandle(HANDLE h)
{
    g_open.erase(h);
    return RealCloseHandle(h);
}

inline BOOL WINAPI SeamOpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    BOOL ok = OpenProcessToken(process, access, token);
    if (ok) {
        g_open.insert(*token);
        if (process != GetCurrentProcess() && process == g_shellProcess)
            g_shellToken = *token;
    }
    return ok;
}

inline BOOL WINAPI SeamOpenThreadToken(HANDLE thread, DWORD access, BOOL asSelf, PHANDLE token)
{
    BOOL ok = OpenThreadToken(thread, access, asSelf, token);
    if (ok)
        g_open.insert(*token);
    return ok;
}

// S-1-5-21-111-222-333-1001: a user of a domain, not the one Wine runs as.
inline BOOL WINAPI SeamGetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID info,
                                           DWORD size, PDWORD needed)
{
    bool another = g_desktop == Desktop::Another || g_desktop == Desktop::AnotherXp;
    if (!another || token != g_shellToken || kind != TokenUser)
        return GetTokenInformation(token, kind, info, size, needed);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    InitializeSid(sid, &nt, 5);
    const DWORD parts[] = {21, 111, 222, 333, 1001};
    for (DWORD i = 0; i < 5; ++i)
        *GetSidSubAuthority(sid, i) = parts[i];
    DWORD length = GetLengthSid(sid);
    *needed = sizeof(TOKEN_USER) + length;
    if (size < *needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    TOKEN_USER *user = static_cast<TOKEN_USER *>(info);
    user->User.Sid = reinterpret_cast<BYTE *>(info) + sizeof(TOKEN_USER);
    user->User.Attributes = 0;
    CopySid(length, user->User.Sid, sid);
    return TRUE;
}

inline HRESULT WINAPI SeamSHGetFolderPathA(HWND owner, int kind, HANDLE token, DWORD flags,
                                           LPSTR path)
{
    if (token != NULL && token == g_shellToken) {
        ++g_folderAsked;
        if (g_desktop == Desktop::Another || g_desktop == Desktop::AnotherXp) {
            lstrcpynA(path, g_folder.c_str(), MAX_PATH);
            return S_OK;
        }
    }
    return SHGetFolderPathA(owner, kind, token, flags, path);
}

inline FARPROC WINAPI SeamGetProcAddress(HMODULE module, LPCSTR name)
{
    const struct {
        const char *name;
        void *fn;
    } routes[] = {
        {"OpenProcessToken", reinterpret_cast<void *>(&SeamOpenProcessToken)},
        {"OpenThreadToken", reinterpret_cast<void *>(&SeamOpenThreadToken)},
        {"GetTokenInformation", reinterpret_cast<void *>(&SeamGetTokenInformation)},
        {"SHGetFolderPathA", reinterpret_cast<void *>(&SeamSHGetFolderPathA)},
    };
    FARPROC real = RealGetProcAddress(module, name);
    if (real == NULL || reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF)
        return real;
    for (const auto &route : routes) {
        if (lstrcmpA(name, route.name) == 0)
            return reinterpret_cast<FARPROC>(route.fn);
    }
    return real;
}

// Routes the library's imports through the seams above, once per test program; the earlier
// seams of the program's own stay behind them.
inline void InstallSeams()
{
    static bool done = false;
    if (done || kit::Library() == nullptr)
        return;
    done = true;
    kit::Seam("USER32.dll", "GetShellWindow", &SeamGetShellWindow, &RealGetShellWindow);
    kit::Seam("KERNEL32.dll", "OpenProcess", &SeamOpenProcess, &RealOpenProcess);
    kit::Seam("KERNEL32.dll", "CloseHandle", &SeamCloseHandle, &RealCloseHandle);
    kit::Seam("KERNEL32.dll", "GetProcAddress", &SeamGetProcAddress, &RealGetProcAddress);
}

// True when every seam is in place (the library imports each function it routes).
inline bool Installed()
{
    return RealGetShellWindow != nullptr && RealOpenProcess != nullptr &&
           RealCloseHandle != nullptr && RealGetProcAddress != nullptr;
}

// Sets what the desktop is for the next calls, forgetting the handles of earlier ones.
inline void Use(Desktop desktop, const std::string &folder = std::string())
{
    g_desktop = desktop;
    g_folder = folder;
    g_open.clear();
    g_shellProcess = nullptr;
    g_shellToken = nullptr;
    g_folderAsked = 0;
}

// The VirtualStore copy of the Windows directory's file `name` under the local application
// data folder `folder`.
inline std::string StoreFile(const std::string &folder, const std::string &name)
{
    return folder + "\\VirtualStore" + ferrotest::WindowsFile(name).substr(2);
}

} // namespace desktop

#endif

// A user at the desktop other than the one the library runs as (desktop_user.h: setup run as an
// administrator reads the desktop user's settings), for the locator and migration tests: Wine
// has one user and no elevation, so no other user can be at its desktop.
#ifndef DESKTOP_USER_SEAM_H
#define DESKTOP_USER_SEAM_H

#include "kit_library.h"

#include <sddl.h>
#include <string>
#include <vector>
#include <windows.h>
#include <wtsapi32.h>

namespace desktop
{

// The user at the desktop in the tests: a user of a domain, not the one Wine runs as.
const char kOtherSid[] = "S-1-5-21-111-222-333-1001";

enum class Desktop {
    Real,         // the system's answers throughout
    NoShell,      // no shell window, as for setup run as a service
    NoList,       // no process list, as where Remote Desktop Services are not running
    NoUser,       // a list without the shell's user, as for a caller who is no administrator
    OtherSession, // the shell's process listed in another session than the caller's
    Same,         // the shell run by the caller's own user
    Another,      // the shell run by the user kOtherSid
};
inline Desktop g_desktop = Desktop::Real;
inline int g_unfreed = 0;    // process lists given to the library and not yet freed
inline int g_shellAsked = 0; // shell windows asked for

inline HWND(WINAPI *RealGetShellWindow)();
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
    ++g_shellAsked;
    if (g_desktop == Desktop::Real)
        return RealGetShellWindow();
    return g_desktop == Desktop::NoShell ? NULL : OwnWindow();
}

// The caller's own user, as the library compares it.
inline std::vector<BYTE> CallerSid()
{
    HANDLE token = NULL;
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    std::vector<BYTE> sid;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
            PSID user = reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid;
            sid.assign(static_cast<BYTE *>(user), static_cast<BYTE *>(user) + GetLengthSid(user));
        }
        CloseHandle(token);
    }
    return sid;
}

inline std::vector<BYTE> SidOf(const char *text)
{
    PSID sid = NULL;
    std::vector<BYTE> bytes;
    if (ConvertStringSidToSidA(text, &sid)) {
        bytes.assign(static_cast<BYTE *>(sid), static_cast<BYTE *>(sid) + GetLengthSid(sid));
        LocalFree(sid);
    }
    return bytes;
}

// The list the library is given: the window manager's virtual account in the caller's session,
// then the shell, as `g_desktop` says.
struct ProcessList {
    WTS_PROCESS_INFOW entries[2];
    std::vector<BYTE> windowManager = SidOf("S-1-5-90-0-1");
    std::vector<BYTE> shellUser;
};
inline ProcessList g_list;

inline BOOL WINAPI SeamEnumerateProcesses(HANDLE server, DWORD reserved, DWORD version,
                                          PWTS_PROCESS_INFOW *processes, DWORD *count)
{
    if (server != WTS_CURRENT_SERVER_HANDLE || reserved != 0 || version != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (g_desktop == Desktop::NoList) {
        SetLastError(RPC_S_SERVER_UNAVAILABLE);
        return FALSE;
    }
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    g_list.shellUser = g_desktop == Desktop::Same ? CallerSid() : SidOf(kOtherSid);
    DWORD shell = GetCurrentProcessId();
    g_list.entries[0] = {session, shell + 4, const_cast<LPWSTR>(L"dwm.exe"),
                         g_list.windowManager.data()};
    g_list.entries[1] = {g_desktop == Desktop::OtherSession ? session + 1 : session, shell,
                         const_cast<LPWSTR>(L"explorer.exe"),
                         g_desktop == Desktop::NoUser ? NULL : g_list.shellUser.data()};
    *processes = g_list.entries;
    *count = 2;
    ++g_unfreed;
    return TRUE;
}

inline void WINAPI SeamFreeMemory(PVOID memory)
{
    if (memory == g_list.entries)
        --g_unfreed;
}

inline FARPROC WINAPI SeamGetProcAddress(HMODULE module, LPCSTR name)
{
    FARPROC real = RealGetProcAddress(module, name);
    if (g_desktop == Desktop::Real || real == NULL || reinterpret_cast<ULONG_PTR>(name) <= 0xFFFF)
        return real;
    if (lstrcmpA(name, "WTSEnumerateProcessesW") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&SeamEnumerateProcesses));
    if (lstrcmpA(name, "WTSFreeMemory") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&SeamFreeMemory));
    return real;
}

// Routes the library's imports through the seams above, once per test program; the earlier
// seams of the program's own stay behind them. They answer only which user is at the desktop:
// USER32's GetShellWindow gives a window of the test program, and the run-time look-up of
// WTSEnumerateProcessesW (with WTSFreeMemory) a list in which the test program, as the shell,
// runs as the user the test names. What Wine cannot show is whether Windows gives an
// administrator that list with every user's SID, as its documentation says. Everything after it
// is real: the profile list in the registry (OtherProfile), the drive type, the directory
// listings and the file read.
inline void InstallSeams()
{
    static bool done = false;
    if (done || kit::Library() == nullptr)
        return;
    done = true;
    kit::Seam("USER32.dll", "GetShellWindow", &SeamGetShellWindow, &RealGetShellWindow);
    kit::Seam("KERNEL32.dll", "GetProcAddress", &SeamGetProcAddress, &RealGetProcAddress);
}

// True when every seam is in place (the library imports each function it routes).
inline bool Installed()
{
    return RealGetShellWindow != nullptr && RealGetProcAddress != nullptr;
}

// Sets what the desktop is for the next calls, forgetting the counts of earlier ones.
inline void Use(Desktop desktop)
{
    g_desktop = desktop;
    g_unfreed = 0;
    g_shellAsked = 0;
}

// The VirtualStore copy of the Windows directory's file `name` for a user whose local
// application data folder is `folder`.
inline std::string StoreFile(const std::string &folder, const std::string &name)
{
    return folder + "\\VirtualStore" + ferrotest::WindowsFile(name).substr(2);
}

// Writes the INI file `path` whole, its folders made as needed.
inline bool PutCopy(const std::string &path, const std::string &text)
{
    if (!ferrotest::MakeDirs(path.substr(0, path.rfind('\\'))))
        return false;
    ferrotest::PutIni(path, text);
    return true;
}

// The profile list's key of the user kOtherSid, in the 64-bit view that the library reads.
const char kProfileKey[] =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-111-222-333-1001";

inline void RemoveProfileEntry()
{
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kProfileKey, KEY_WOW64_64KEY, 0);
}

// The entry of the user kOtherSid in the profile list, with the profile folder `folder` as its
// ProfileImagePath (an expandable string, as Windows writes it), while the object lives. Any
// entry left by a test program that ended early is replaced.
class OtherProfile
{
  public:
    explicit OtherProfile(const std::wstring &folder)
    {
        RemoveProfileEntry();
        HKEY key = NULL;
        ok_ = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kProfileKey, 0, NULL, 0,
                              KEY_WRITE | KEY_WOW64_64KEY, NULL, &key, NULL) == ERROR_SUCCESS;
        if (ok_) {
            DWORD size = static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t));
            ok_ = RegSetValueExW(key, L"ProfileImagePath", 0, REG_EXPAND_SZ,
                                 reinterpret_cast<const BYTE *>(folder.c_str()),
                                 size) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
    }
    ~OtherProfile() { RemoveProfileEntry(); }
    OtherProfile(const OtherProfile &) = delete;
    OtherProfile &operator=(const OtherProfile &) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

// The profile folder `path` (a C: path) as the profile list names it: from %SystemDrive%.
inline std::wstring FromSystemDrive(const std::string &path)
{
    std::wstring wide(path.begin(), path.end());
    return L"%SystemDrive%" + wide.substr(2);
}

} // namespace desktop

#endif

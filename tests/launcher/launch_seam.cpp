// Loaded into a running Ferrogate.exe by the tests (gate::Run with a seam): it points the
// launcher's imports of CreateProcessA, WaitForSingleObject, CloseHandle and
// GetProcAddress at recorders, so that a test sees how the child was started and waited for,
// and it can make the process start fail as Windows does where Wine does not.
//
// Environment of the launcher (inherited from the test):
//   FERRO_SEAM_LOG        file that each recorded call is appended to, one line each
//   FERRO_SEAM_ELEVATION  when set, starting a program named ...\SETUP.EXE with CreateProcessA
//                         fails with ERROR_ELEVATION_REQUIRED (740), as Windows answers a
//                         caller that is not elevated for a program it takes for an installer;
//                         Wine starts such programs as any other
//   FERRO_SEAM_CONSENT    "refused": the shell's start fails with ERROR_CANCELLED, as when the
//                         user refuses the consent prompt; otherwise the real shell starts it
//   FERRO_SEAM_NO_SHORT_NAMES  GetShortPathNameW answers as on a volume whose short names are
//                         turned off: with the long name unchanged, or with "fail" not at all;
//                         Wine makes a short name for every name
#include "seams.h"

#include <windows.h>
#include <shellapi.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace
{

typedef BOOL(WINAPI *CreateProcessFn)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                                      BOOL, DWORD, LPVOID, LPCSTR, LPSTARTUPINFOA,
                                      LPPROCESS_INFORMATION);
typedef DWORD(WINAPI *WaitFn)(HANDLE, DWORD);
typedef BOOL(WINAPI *CloseHandleFn)(HANDLE);
typedef FARPROC(WINAPI *GetProcAddressFn)(HMODULE, LPCSTR);
typedef BOOL(WINAPI *ShellExecuteExFn)(SHELLEXECUTEINFOA *);

CreateProcessFn g_createProcess;
WaitFn g_wait;
CloseHandleFn g_closeHandle;
GetProcAddressFn g_getProcAddress;
ShellExecuteExFn g_shellExecuteEx;

std::string Environment(const char *name)
{
    char value[MAX_PATH] = "";
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length < sizeof value ? std::string(value, length) : std::string();
}

void Record(const std::string &line)
{
    std::string path = Environment("FERRO_SEAM_LOG");
    if (path.empty())
        return;
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string text = line + "\r\n";
    DWORD written;
    WriteFile(file, text.data(), (DWORD)text.size(), &written, NULL);
    g_closeHandle(file);
}

std::string Text(const char *text)
{
    return text ? "\"" + std::string(text) + "\"" : "(null)";
}

bool EndsWith(const std::string &text, const char *tail)
{
    size_t n = strlen(tail);
    return text.size() >= n && lstrcmpiA(text.c_str() + text.size() - n, tail) == 0;
}

BOOL WINAPI RecordCreateProcess(LPCSTR application, LPSTR commandLine,
                                LPSECURITY_ATTRIBUTES processAttributes,
                                LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit, DWORD flags,
                                LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                                LPPROCESS_INFORMATION information)
{
    Record("CreateProcessA application=" + Text(application) + " command=" + Text(commandLine));
    if (application && !Environment("FERRO_SEAM_ELEVATION").empty() &&
        EndsWith(application, "\\SETUP.EXE")) {
        Record("refused: elevation required");
        SetLastError(740); // ERROR_ELEVATION_REQUIRED
        return FALSE;
    }
    return g_createProcess(application, commandLine, processAttributes, threadAttributes, inherit,
                           flags, environment, directory, startup, information);
}

BOOL WINAPI RecordShellExecuteEx(SHELLEXECUTEINFOA *info)
{
    char line[2048];
    snprintf(line, sizeof line,
             "ShellExecuteExA size=%lu mask=0x%lx window=%s verb=%s file=%s parameters=%s "
             "directory=%s show=%d",
             (unsigned long)info->cbSize, (unsigned long)info->fMask, info->hwnd ? "set" : "(null)",
             Text(info->lpVerb).c_str(), Text(info->lpFile).c_str(),
             Text(info->lpParameters).c_str(), Text(info->lpDirectory).c_str(), info->nShow);
    Record(line);
    if (Environment("FERRO_SEAM_CONSENT") == "refused") {
        Record("refused: consent");
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    BOOL started = g_shellExecuteEx(info);
    Record(started && info->hProcess ? "started pid=" + std::to_string(GetProcessId(info->hProcess))
                                     : "failed");
    return started;
}

DWORD WINAPI RecordWait(HANDLE handle, DWORD timeoutMs)
{
    DWORD pid = GetProcessId(handle);
    if (pid != 0)
        Record("WaitForSingleObject pid=" + std::to_string(pid));
    return g_wait(handle, timeoutMs);
}

BOOL WINAPI RecordCloseHandle(HANDLE handle)
{
    DWORD pid = GetProcessId(handle);
    if (pid != 0)
        Record("CloseHandle pid=" + std::to_string(pid));
    return g_closeHandle(handle);
}

FARPROC WINAPI RecordGetProcAddress(HMODULE module, LPCSTR name)
{
    FARPROC found = g_getProcAddress(module, name);
    // A name, not an ordinal.
    if (found && reinterpret_cast<ULONG_PTR>(name) > 0xFFFF &&
        strcmp(name, "ShellExecuteExA") == 0) {
        g_shellExecuteEx = reinterpret_cast<ShellExecuteExFn>(reinterpret_cast<void *>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(RecordShellExecuteEx));
    }
    return found;
}

// Short names, answered as a volume without them.
typedef DWORD(WINAPI *GetShortPathNameWFn)(LPCWSTR, LPWSTR, DWORD);
GetShortPathNameWFn g_getShortPathNameW;

DWORD WINAPI NoShortName(LPCWSTR longPath, LPWSTR shortPath, DWORD size)
{
    if (Environment("FERRO_SEAM_NO_SHORT_NAMES") == "fail") {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    DWORD length = (DWORD)lstrlenW(longPath);
    if (length >= size)
        return length + 1;
    lstrcpyW(shortPath, longPath);
    return length;
}

template <typename T> void Hook(const char *function, T replacement, T *real)
{
    *real = reinterpret_cast<T>(ferrotest::PatchImport(
        GetModuleHandleA(NULL), "KERNEL32.dll", function, reinterpret_cast<void *>(replacement)));
}

} // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        Hook("CloseHandle", RecordCloseHandle, &g_closeHandle);
        Hook("CreateProcessA", RecordCreateProcess, &g_createProcess);
        Hook("WaitForSingleObject", RecordWait, &g_wait);
        Hook("GetProcAddress", RecordGetProcAddress, &g_getProcAddress);
        if (!g_closeHandle || !g_createProcess || !g_wait || !g_getProcAddress)
            return FALSE;
        if (!Environment("FERRO_SEAM_NO_SHORT_NAMES").empty()) {
            Hook("GetShortPathNameW", NoShortName, &g_getShortPathNameW);
            if (!g_getShortPathNameW)
                return FALSE;
        }
        Record("seam loaded");
    } else if (reason == DLL_PROCESS_DETACH) {
        // The launcher has returned from its work and is ending.
        char directory[MAX_PATH] = "";
        GetCurrentDirectoryA(sizeof directory, directory);
        Record(std::string("ended in ") + directory);
    }
    return TRUE;
}

// Loaded into a running Ferrogate.exe by the tests (standin::Run with a seam, through the
// window hook StandinHook, on the launcher's own thread): it points the
// launcher's imports of CreateProcessA, WaitForSingleObject, CloseHandle and
// GetProcAddress at recorders, so that a test sees how the child was started and waited for,
// and it can make the process start fail as Windows does where Wine does not.
//
// The launcher's environment (inherited from the test) switches each stand-in on: the
// switches, and what Windows does that each stands in for, are in seam_switches.h.
//
// The launcher's own elevated start (the verb "runas"): Wine's shell would start it as any
// program, so the seam stands in for the shell there. It starts the program itself, suspended,
// loads this library into it before it runs, then lets it run; the library's lines from that
// instance begin with "elevated: ". There, every folder the launcher makes with a security
// descriptor is recorded with it ("CreateDirectoryA <path> security=<SDDL>"), and the
// launcher's GetFileSecurityA (taken at run time) answers for such a folder the descriptor it
// was made with, as Windows would: Wine applies none, and reports a default one with the user
// as owner. kSeamRoomSecurity set to kWineRoomSecurity lets Wine's own answer through. Where a
// test asks, the token's elevation and the first random draw are answered there too.
//
// The shell's start is also recorded with its owner window as the launcher shows it, the
// launcher's windows when it waits, and the libraries it frees. The further stand-ins: the
// network provider's universal names, subst drives, a Windows without
// SetDefaultDllDirectories, volumes without short names, files held by a virus scanner.
#include "seam_switches.h"
#include "seams.h"

#include <windows.h>
#include <sddl.h>
#include <shellapi.h>
#include <wincrypt.h>
#include <winnetwk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

typedef BOOL(WINAPI *CreateProcessFn)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                                      BOOL, DWORD, LPVOID, LPCSTR, LPSTARTUPINFOA,
                                      LPPROCESS_INFORMATION);
typedef DWORD(WINAPI *WaitFn)(HANDLE, DWORD);
typedef BOOL(WINAPI *CloseHandleFn)(HANDLE);
typedef FARPROC(WINAPI *GetProcAddressFn)(HMODULE, LPCSTR);
typedef BOOL(WINAPI *ShellExecuteExFn)(SHELLEXECUTEINFOA *);
typedef BOOL(WINAPI *FreeLibraryFn)(HMODULE);
typedef DWORD(WINAPI *QueryDosDeviceFn)(LPCSTR, LPSTR, DWORD);
typedef BOOL(WINAPI *SetDllDirectoryFn)(LPCSTR);

CreateProcessFn g_createProcess;
WaitFn g_wait;
CloseHandleFn g_closeHandle;
GetProcAddressFn g_getProcAddress;
ShellExecuteExFn g_shellExecuteEx;
FreeLibraryFn g_freeLibrary;
QueryDosDeviceFn g_queryDosDevice;
SetDllDirectoryFn g_setDllDirectory;

std::string Environment(const char *name)
{
    char value[MAX_PATH] = "";
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length < sizeof value ? std::string(value, length) : std::string();
}

// Whether this is the launcher's own elevated start, which the seam started (its switch).
bool ElevatedRole()
{
    return strstr(GetCommandLineA(), "/elevated-engine") != NULL;
}

void Record(const std::string &line)
{
    std::string path = Environment(kSeamLog);
    if (path.empty())
        return;
    // The launcher and its elevated start write here at once, and Wine's appends from two
    // processes can land at the same offset (seen: one line written over another): one writer
    // at a time.
    std::string name = "Local\\FerroSeamLog-" + path;
    for (size_t i = 6; i < name.size(); ++i) {
        if (name[i] == '\\')
            name[i] = '/';
    }
    HANDLE turn = CreateMutexA(NULL, FALSE, name.c_str());
    if (turn != NULL)
        WaitForSingleObject(turn, 10000);
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        std::string text = (ElevatedRole() ? "elevated: " : "") + line + "\r\n";
        DWORD written;
        WriteFile(file, text.data(), (DWORD)text.size(), &written, NULL);
        g_closeHandle(file);
    }
    if (turn != NULL) {
        ReleaseMutex(turn);
        g_closeHandle(turn);
    }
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

// --- The shell start's surroundings: its owner window, the launcher's windows during the
// wait, the libraries freed, the drive look-ups, the DLL directory a child would inherit.

bool DllDirectoryMode()
{
    return !Environment(kSeamDllDirectory).empty();
}

// The DLL directory as the child being started would inherit it.
void RecordDllDirectory()
{
    if (!DllDirectoryMode())
        return;
    char directory[MAX_PATH] = "";
    DWORD length = GetDllDirectoryA(sizeof directory, directory);
    Record(length == 0 ? "dll directory=(default)" : "dll directory=" + Text(directory));
}

BOOL WINAPI RecordSetDllDirectory(LPCSTR directory)
{
    Record("SetDllDirectoryA " + Text(directory));
    return g_setDllDirectory(directory);
}

std::string WindowText(HWND window)
{
    char text[256] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

BOOL CALLBACK CollectChildText(HWND child, LPARAM param)
{
    std::string &texts = *reinterpret_cast<std::string *>(param);
    texts += (texts.empty() ? "" : "|") + WindowText(child);
    return TRUE;
}

// The window given as the owner of the consent prompt, as the user would see it.
std::string DescribeOwner(HWND window)
{
    if (window == NULL)
        return "owner=(null)";
    std::string texts;
    EnumChildWindows(window, CollectChildText, reinterpret_cast<LPARAM>(&texts));
    DWORD process = 0;
    DWORD thread = GetWindowThreadProcessId(window, &process);
    return std::string("owner visible=") + (IsWindowVisible(window) ? "yes" : "no") +
           " launcher's thread=" + (thread == GetCurrentThreadId() ? "yes" : "no") +
           " foreground=" + (GetForegroundWindow() == window ? "yes" : "no") +
           " caption=" + Text(WindowText(window).c_str()) + " text=" + Text(texts.c_str());
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM param)
{
    std::string &windows = *reinterpret_cast<std::string *>(param);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    windows += std::string(" ") + className + Text(WindowText(window).c_str());
    return TRUE;
}

// Every window of the launcher's only thread (the seam runs on it).
std::string LauncherWindows()
{
    std::string windows;
    EnumThreadWindows(GetCurrentThreadId(), CollectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows.empty() ? "windows=none" : "windows:" + windows;
}

BOOL WINAPI RecordFreeLibrary(HMODULE module)
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(module, path, sizeof path);
    const char *name = strrchr(path, '\\');
    Record(std::string("FreeLibrary ") + (name ? name + 1 : path));
    return g_freeLibrary(module);
}

DWORD WINAPI AnswerUniversalName(LPCSTR path, DWORD level, LPVOID buffer, LPDWORD size)
{
    Record("WNetGetUniversalNameA " + Text(path) + " level=" + std::to_string(level));
    std::string root = Environment(kSeamUniversalName);
    if (root == kSeamFails || level != 1 || strlen(path) < 2 || path[1] != ':')
        return ERROR_NOT_CONNECTED;
    // UNIVERSAL_NAME_INFO_LEVEL: the record, then the name it points to.
    std::string name = root + (path + 2);
    DWORD needed = (DWORD)(sizeof(UNIVERSAL_NAME_INFOA) + name.size() + 1);
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    UNIVERSAL_NAME_INFOA *info = static_cast<UNIVERSAL_NAME_INFOA *>(buffer);
    info->lpUniversalName = reinterpret_cast<char *>(info + 1);
    memcpy(info->lpUniversalName, name.c_str(), name.size() + 1);
    return NO_ERROR;
}

DWORD WINAPI AnswerQueryDosDevice(LPCSTR device, LPSTR target, DWORD size)
{
    std::string subst = Environment(kSeamSubstDrive);
    if (device == NULL || subst.size() <= 2 || lstrcmpiA(device, subst.substr(0, 2).c_str()) != 0)
        return g_queryDosDevice(device, target, size);
    // One name, then the empty one that ends the list.
    std::string answer = subst.substr(2);
    if (size < answer.size() + 2) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    memcpy(target, answer.c_str(), answer.size() + 1);
    target[answer.size() + 1] = '\0';
    return (DWORD)answer.size() + 2;
}

// --- end of the shell start's surroundings

// --- A scanner's momentary hold

typedef BOOL(WINAPI *CopyFileFn)(LPCSTR, LPCSTR, BOOL);
CopyFileFn g_copyFile;

// Whether this try of `what` ("copy" or "start") is refused; its error is set then.
bool RefusedByHold(const char *what, const std::string &name)
{
    static int refused = 0;
    static DWORD firstTick = 0;
    const std::string held = Environment(kSeamHeld);
    const size_t colon1 = held.find(':');
    const size_t colon2 = held.find(':', colon1 == std::string::npos ? 0 : colon1 + 1);
    if (colon2 == std::string::npos || held.compare(0, colon1, what) != 0)
        return false;
    const DWORD error = strtoul(held.c_str() + colon1 + 1, NULL, 10);
    const std::string tries = held.substr(colon2 + 1);
    if (tries != "always" && refused >= atoi(tries.c_str()))
        return false;
    if (refused++ == 0)
        firstTick = GetTickCount();
    Record(std::string("held: ") + what + " " + name + " error=" + std::to_string(error) +
           " ms=" + std::to_string(GetTickCount() - firstTick));
    SetLastError(error);
    return true;
}

BOOL WINAPI HeldCopyFile(LPCSTR from, LPCSTR to, BOOL failIfExists)
{
    const std::string target = to ? to : "";
    const char staged[] = "\\DDEFULL\\SETUP.EXE";
    if (EndsWith(target, staged) && RefusedByHold("copy", "SETUP.EXE"))
        return FALSE;
    return g_copyFile(from, to, failIfExists);
}

BOOL WINAPI RecordCreateProcess(LPCSTR application, LPSTR commandLine,
                                LPSECURITY_ATTRIBUTES processAttributes,
                                LPSECURITY_ATTRIBUTES threadAttributes, BOOL inherit, DWORD flags,
                                LPVOID environment, LPCSTR directory, LPSTARTUPINFOA startup,
                                LPPROCESS_INFORMATION information)
{
    Record("CreateProcessA application=" + Text(application) + " command=" + Text(commandLine));
    RecordDllDirectory();
    if (RefusedByHold("start", application ? application : "(null)"))
        return FALSE;
    if (application && !Environment(kSeamElevationRequired).empty() && !ElevatedRole() &&
        EndsWith(application, "\\SETUP.EXE")) {
        Record("refused: elevation required");
        SetLastError(740); // ERROR_ELEVATION_REQUIRED
        return FALSE;
    }
    return g_createProcess(application, commandLine, processAttributes, threadAttributes, inherit,
                           flags, environment, directory, startup, information);
}

// The shell's elevated start, stood in for: the program with its parameters in its directory,
// this library loaded into it before its first instruction runs.
BOOL StartElevatedWithSeam(SHELLEXECUTEINFOA *info)
{
    std::string line = Text(info->lpFile) + " " + (info->lpParameters ? info->lpParameters : "");
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!g_createProcess(info->lpFile, buffer.data(), NULL, NULL, FALSE, CREATE_SUSPENDED, NULL,
                         info->lpDirectory, &startup, &process))
        return FALSE;
    char self[MAX_PATH] = "";
    HMODULE module = NULL;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&StartElevatedWithSeam), &module);
    GetModuleFileNameA(module, self, sizeof self);
    void *remote = VirtualAllocEx(process.hProcess, NULL, sizeof self, MEM_COMMIT | MEM_RESERVE,
                                  PAGE_READWRITE);
    HANDLE thread = NULL;
    if (remote && WriteProcessMemory(process.hProcess, remote, self, sizeof self, NULL)) {
        thread = CreateRemoteThread(
            process.hProcess, NULL, 0,
            reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void *>(
                GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA"))),
            remote, 0, NULL);
    }
    DWORD loaded = 0;
    if (thread != NULL) {
        WaitForSingleObject(thread, 10000);
        GetExitCodeThread(thread, &loaded);
        CloseHandle(thread);
    }
    Record(loaded != 0 ? "seam loaded into the elevated start" : "seam not loaded");
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    info->hProcess = process.hProcess;
    return TRUE;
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
    Record(DescribeOwner(info->hwnd));
    RecordDllDirectory();
    if (Environment(kSeamConsent) == kConsentRefused) {
        Record("refused: consent");
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    std::string swaps = Environment(kSeamSwapAtConsent);
    for (size_t start = 0, end; (end = swaps.find('|', start)) != std::string::npos;
         start = end + 1) {
        const std::string pair = swaps.substr(start, end - start);
        const size_t arrow = pair.find('>');
        const std::string to = pair.substr(arrow + 1);
        if (arrow != std::string::npos &&
            (arrow == 0 ? DeleteFileA(to.c_str())
                        : CopyFileA(pair.substr(0, arrow).c_str(), to.c_str(), FALSE)))
            Record("swapped at the consent");
    }
    BOOL started = info->lpVerb && lstrcmpiA(info->lpVerb, "runas") == 0
                       ? StartElevatedWithSeam(info)
                       : g_shellExecuteEx(info);
    Record(started && info->hProcess ? "started pid=" + std::to_string(GetProcessId(info->hProcess))
                                     : "failed");
    return started;
}

DWORD WINAPI RecordWait(HANDLE handle, DWORD timeoutMs)
{
    DWORD pid = GetProcessId(handle);
    if (pid != 0) {
        Record("WaitForSingleObject pid=" + std::to_string(pid));
        Record(LauncherWindows());
    }
    return g_wait(handle, timeoutMs);
}

BOOL WINAPI RecordCloseHandle(HANDLE handle)
{
    DWORD pid = GetProcessId(handle);
    if (pid != 0)
        Record("CloseHandle pid=" + std::to_string(pid));
    return g_closeHandle(handle);
}

// --- The elevated start's folders

typedef BOOL(WINAPI *CreateDirectoryFn)(LPCSTR, LPSECURITY_ATTRIBUTES);
typedef BOOL(WINAPI *GetFileSecurityFn)(LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD,
                                        LPDWORD);
CreateDirectoryFn g_createDirectory;
GetFileSecurityFn g_getFileSecurity;
// Each folder made with a descriptor, and that descriptor as SDDL.
std::vector<std::pair<std::string, std::string>> g_madeWith;

BOOL WINAPI RecordCreateDirectory(LPCSTR path, LPSECURITY_ATTRIBUTES attributes)
{
    BOOL made = g_createDirectory(path, attributes);
    DWORD error = GetLastError();
    if (attributes && attributes->lpSecurityDescriptor) {
        char *text = NULL;
        const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        std::string sddl =
            ConvertSecurityDescriptorToStringSecurityDescriptorA(
                attributes->lpSecurityDescriptor, SDDL_REVISION_1, parts, &text, NULL)
                ? text
                : "(unreadable)";
        if (text)
            LocalFree(text);
        Record(std::string("CreateDirectoryA ") + Text(path) + " security=" + sddl +
               (made ? "" : " failed=" + std::to_string(error)));
        if (made)
            g_madeWith.push_back(std::make_pair(std::string(path), sddl));
    }
    SetLastError(error);
    return made;
}

BOOL WINAPI AnswerFileSecurity(LPCSTR path, SECURITY_INFORMATION parts,
                               PSECURITY_DESCRIPTOR security, DWORD size, LPDWORD needed)
{
    for (const auto &made : g_madeWith) {
        if (Environment(kSeamRoomSecurity) == kWineRoomSecurity ||
            lstrcmpiA(made.first.c_str(), path) != 0)
            continue;
        PSECURITY_DESCRIPTOR given = NULL;
        ULONG length = 0;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(made.second.c_str(),
                                                                  SDDL_REVISION_1, &given, &length))
            break;
        *needed = length;
        BOOL fits = length <= size;
        if (fits)
            memcpy(security, given, length);
        LocalFree(given);
        Record(std::string("GetFileSecurityA ") + Text(path) + " answered as made");
        SetLastError(fits ? 0 : ERROR_INSUFFICIENT_BUFFER);
        return fits;
    }
    Record(std::string("GetFileSecurityA ") + Text(path) + " answered by Wine");
    return g_getFileSecurity(path, parts, security, size, needed);
}

// --- end of the elevated start's folders

// --- The elevated start's token and random draw

typedef BOOL(WINAPI *GetTokenInformationFn)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
typedef BOOL(WINAPI *CryptGenRandomFn)(HCRYPTPROV, DWORD, BYTE *);
GetTokenInformationFn g_getTokenInformation;
CryptGenRandomFn g_cryptGenRandom;

BOOL WINAPI AnswerTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID information,
                                   DWORD size, PDWORD returned)
{
    if (kind != TokenElevation || size < sizeof(DWORD))
        return g_getTokenInformation(token, kind, information, size, returned);
    *static_cast<DWORD *>(information) = 0;
    *returned = sizeof(DWORD);
    Record("GetTokenInformation TokenElevation answered 0");
    return TRUE;
}

BOOL WINAPI AnswerRandom(HCRYPTPROV provider, DWORD length, BYTE *buffer)
{
    static bool answered = false;
    const std::string digits = Environment(kSeamFirstRandom);
    if (answered || digits.size() != 2 * length)
        return g_cryptGenRandom(provider, length, buffer);
    answered = true;
    for (DWORD i = 0; i < length; ++i)
        buffer[i] = (BYTE)strtoul(digits.substr(2 * i, 2).c_str(), NULL, 16);
    Record("CryptGenRandom answered " + digits);
    return TRUE;
}

// --- end of the elevated start's token and random draw

// Stand-ins for what the launcher takes at run time around the shell start.
FARPROC SurroundingsProcAddress(const char *name, FARPROC found)
{
    if (found && ElevatedRole() && strcmp(name, "GetFileSecurityA") == 0) {
        g_getFileSecurity = reinterpret_cast<GetFileSecurityFn>(reinterpret_cast<void *>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(AnswerFileSecurity));
    }
    if (found && ElevatedRole() && strcmp(name, "GetTokenInformation") == 0 &&
        !Environment(kSeamNotElevated).empty()) {
        g_getTokenInformation =
            reinterpret_cast<GetTokenInformationFn>(reinterpret_cast<void *>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(AnswerTokenInformation));
    }
    if (found && ElevatedRole() && strcmp(name, "CryptGenRandom") == 0 &&
        !Environment(kSeamFirstRandom).empty()) {
        g_cryptGenRandom = reinterpret_cast<CryptGenRandomFn>(reinterpret_cast<void *>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(AnswerRandom));
    }
    if (strcmp(name, "WNetGetUniversalNameA") == 0 && !Environment(kSeamUniversalName).empty())
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(AnswerUniversalName));
    if (!DllDirectoryMode())
        return found;
    if (strcmp(name, "SetDefaultDllDirectories") == 0)
        return NULL;
    if (found && strcmp(name, "SetDllDirectoryA") == 0) {
        g_setDllDirectory = reinterpret_cast<SetDllDirectoryFn>(reinterpret_cast<void *>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(RecordSetDllDirectory));
    }
    return found;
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
    if (reinterpret_cast<ULONG_PTR>(name) > 0xFFFF)
        return SurroundingsProcAddress(name, found);
    return found;
}

// Short names, answered as a volume without them.
typedef DWORD(WINAPI *GetShortPathNameWFn)(LPCWSTR, LPWSTR, DWORD);
GetShortPathNameWFn g_getShortPathNameW;

DWORD WINAPI NoShortName(LPCWSTR longPath, LPWSTR shortPath, DWORD size)
{
    if (Environment(kSeamNoShortNames) == kSeamFails) {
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

// The stand-in user's window hook (standin::LoadIntoLauncher), which brought this library into
// the launcher. It stays for the launcher's lifetime, however the hook is taken away, and says
// that it is here.
extern "C" LRESULT CALLBACK StandinHook(int code, WPARAM wParam, LPARAM lParam)
{
    HMODULE self;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&StandinHook), &self);
    std::string name = "Local\\FerroStandinHook-" + std::to_string(GetCurrentProcessId());
    HANDLE loaded = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (loaded != NULL) {
        SetEvent(loaded);
        CloseHandle(loaded);
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        Hook("CloseHandle", RecordCloseHandle, &g_closeHandle);
        Hook("CreateProcessA", RecordCreateProcess, &g_createProcess);
        Hook("WaitForSingleObject", RecordWait, &g_wait);
        Hook("GetProcAddress", RecordGetProcAddress, &g_getProcAddress);
        if (!g_closeHandle || !g_createProcess || !g_wait || !g_getProcAddress)
            return FALSE;
        Hook("FreeLibrary", RecordFreeLibrary, &g_freeLibrary);
        Hook("QueryDosDeviceA", AnswerQueryDosDevice, &g_queryDosDevice);
        Hook("CopyFileA", HeldCopyFile, &g_copyFile);
        Hook("CreateDirectoryA", RecordCreateDirectory, &g_createDirectory);
        if (!g_freeLibrary || !g_queryDosDevice || !g_copyFile || !g_createDirectory)
            return FALSE;
        if (DllDirectoryMode())
            SetDllDirectoryA(Environment(kSeamDllDirectory).c_str());
        if (!Environment(kSeamNoShortNames).empty()) {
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

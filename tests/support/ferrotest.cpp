// Helpers shared by the Win32 test programs: fixture files, folders and child processes.
#include "ferrotest.h"

#include <stdio.h>

namespace ferrotest
{

std::string KitFile(const std::string &name)
{
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string dir(self, n);
    return dir.substr(0, dir.find_last_of('\\') + 1) + name;
}

std::string WindowsFile(const std::string &name)
{
    char windir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windir, MAX_PATH);
    std::string path(windir, n);
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path + name;
}

bool WriteBytes(const std::string &path, const std::string &bytes)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, NULL);
    CloseHandle(h);
    return ok && written == bytes.size();
}

bool ReadBytes(const std::string &path, std::string *bytes)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bytes->clear();
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, NULL) && got > 0)
        bytes->append(buf, got);
    CloseHandle(h);
    return true;
}

bool FileExists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadText(const std::string &path)
{
    std::string text;
    ReadBytes(path, &text);
    return text;
}

std::vector<std::string> Lines(const std::string &path)
{
    std::string text = ReadText(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> DirectoryNames(const std::string &dir)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = fd.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

std::string Repeat(char c, size_t n)
{
    return std::string(n, c);
}

double Seconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return (double)(to.QuadPart - from.QuadPart) / (double)frequency.QuadPart;
}

bool MakeDirs(const std::string &path)
{
    for (size_t i = 3; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), NULL);
    }
    DWORD attrs = GetFileAttributesA(path.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool CopyTree(const std::string &from, const std::string &to)
{
    if (!MakeDirs(to))
        return false;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((from + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..")
            continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ok = CopyTree(from + "\\" + name, to + "\\" + name) && ok;
        else
            ok = CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE) && ok;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return ok;
}

void RemoveTree(const std::string &path)
{
    DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES)
        return;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (!DeleteFileA(path.c_str()))
            RemoveDirectoryA(path.c_str());
        return;
    }
    for (const std::string &name : DirectoryNames(path))
        RemoveTree(path + "\\" + name);
    RemoveDirectoryA(path.c_str());
}

void ClearDrive(char letter)
{
    const std::string drive = std::string(1, letter) + ":";
    for (const std::string &name : DirectoryNames(drive))
        RemoveTree(drive + "\\" + name);
}

void PutIni(const std::string &path, const std::string &text)
{
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
    WriteBytes(path, text);
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
}

void RemoveIni(const std::string &path)
{
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
    DeleteFileA(path.c_str());
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
}

void PutWindowsIni(const std::string &name, const std::string &text)
{
    PutIni(WindowsFile(name), text);
}

void RemoveWindowsIni(const std::string &name)
{
    RemoveIni(WindowsFile(name));
}

std::string CurrentDirectory()
{
    char cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(MAX_PATH, cwd);
    return std::string(cwd, n < MAX_PATH ? n : 0);
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::string &dir)
    : saved_(CurrentDirectory()), entered_(SetCurrentDirectoryA(dir.c_str()) != FALSE)
{
}

ScopedCurrentDirectory::~ScopedCurrentDirectory()
{
    SetCurrentDirectoryA(saved_.c_str());
}

TempDir::TempDir(const std::string &tag)
{
    char name[64];
    snprintf(name, sizeof name, "C:\\fttmp\\%s-%lu-%lu", tag.c_str(), GetCurrentProcessId(),
             GetTickCount());
    path_ = name;
    RemoveTree(path_);
    MakeDirs(path_);
}

TempDir::~TempDir()
{
    // A child's console host may hold an inherited handle, or a folder as its current
    // directory, for a moment after the child itself has ended.
    for (int attempt = 0; !path_.empty() && attempt < 30 && FileExists(path_); ++attempt) {
        if (attempt > 0)
            Sleep(100);
        RemoveTree(path_);
    }
}

// The Unix name of a Windows path, or "" where Wine gives none.
static std::string UnixName(const std::string &path)
{
    typedef char *(CDECL * UnixNameFn)(LPCWSTR);
    UnixNameFn unixName = reinterpret_cast<UnixNameFn>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    std::wstring wide(path.begin(), path.end());
    char *name = unixName ? unixName(wide.c_str()) : NULL;
    if (name == NULL)
        return "";
    std::string result = name;
    HeapFree(GetProcessHeap(), 0, name);
    return result;
}

// Runs a Unix program from /bin with the given arguments. Wine hands it to the Unix side and
// may report its end before the program has done its work: callers wait for the result.
static bool RunUnix(const std::string &program, const std::string &arguments)
{
    RunResult run =
        RunProcess("\\\\?\\unix\\bin\\" + program, program + " " + arguments, "", 10000);
    return run.started && !run.timedOut;
}

// Waits up to five seconds for the path's attributes to say `isLink` (or, with false, that
// the path is gone).
static bool AwaitLink(const std::string &path, bool isLink)
{
    for (int i = 0; i < 100; ++i) {
        DWORD attributes = GetFileAttributesA(path.c_str());
        bool link = attributes != INVALID_FILE_ATTRIBUTES &&
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (isLink ? link : attributes == INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(50);
    }
    return false;
}

bool MakeDirectoryLink(const std::string &link, const std::string &target)
{
    std::string from = UnixName(link);
    std::string to = UnixName(target);
    return !from.empty() && !to.empty() && RunUnix("ln", "-s \"" + to + "\" \"" + from + "\"") &&
           AwaitLink(link, true);
}

bool RemoveDirectoryLink(const std::string &link)
{
    std::string name = UnixName(link);
    return !name.empty() && RunUnix("rm", "-f \"" + name + "\"") && AwaitLink(link, false);
}

void *PatchImport(HMODULE module, const char *dll, const char *function, void *replacement)
{
    // The module is loaded in this process, so its headers and thunks have this build's width
    // (IMAGE_THUNK_DATA is 32 bits in PE32, 64 bits in PE32+).
    BYTE *base = reinterpret_cast<BYTE *>(module);
    auto dos = reinterpret_cast<IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + dir.VirtualAddress);
         imp->Name != 0; ++imp) {
        if (lstrcmpiA(reinterpret_cast<char *>(base + imp->Name), dll) != 0)
            continue;
        DWORD lookup = imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk;
        auto names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + lookup);
        auto slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (lstrcmpA(reinterpret_cast<char *>(byName->Name), function) != 0)
                continue;
            DWORD old;
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), PAGE_READWRITE, &old);
            void *original = reinterpret_cast<void *>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(slots->u1.Function), old, &old);
            return original;
        }
    }
    return nullptr;
}

UINT CurrentErrorMode()
{
    UINT mode = SetErrorMode(0);
    SetErrorMode(mode);
    return mode;
}

// The share's folder in the prefix, reached through Wine's \\?\unix\ names.
static std::string ShareInPrefix()
{
    char prefix[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || prefix[0] != '/')
        return "";
    std::string path = std::string("\\\\?\\unix") + prefix + "/dosdevices/unc/ferro/share";
    for (char &c : path) {
        if (c == '/')
            c = '\\';
    }
    return path;
}

NetworkFolder::NetworkFolder(const std::string &name)
{
    std::string share = ShareInPrefix();
    if (share.empty() || !MakeDirs(share))
        return;
    path_ = "\\\\ferro\\share\\" + name + "-" + std::to_string(GetCurrentProcessId());
    RemoveTree(path_);
    if (!MakeDirs(path_))
        path_.clear();
}

ChildConsole::~ChildConsole()
{
    if (in_ != INVALID_HANDLE_VALUE)
        CloseHandle(in_);
    if (out_ != INVALID_HANDLE_VALUE)
        CloseHandle(out_);
    if (attached_)
        FreeConsole();
}

bool ChildConsole::Attach(HANDLE process, DWORD processId, DWORD timeoutMs)
{
    FreeConsole();
    DWORD start = GetTickCount();
    while (!AttachConsole(processId)) {
        if (GetTickCount() - start > timeoutMs || WaitForSingleObject(process, 0) == WAIT_OBJECT_0)
            return false;
        Sleep(20);
    }
    attached_ = true;
    SetConsoleCtrlHandler(NULL, TRUE);
    in_ = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      NULL, OPEN_EXISTING, 0, NULL);
    out_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       NULL, OPEN_EXISTING, 0, NULL);
    return in_ != INVALID_HANDLE_VALUE && out_ != INVALID_HANDLE_VALUE;
}

std::string ChildConsole::Screen() const
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out_, &info))
        return "<no screen>";
    std::string text;
    for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
        std::vector<char> cells(info.dwSize.X);
        DWORD got = 0;
        COORD at = {0, row};
        ReadConsoleOutputCharacterA(out_, cells.data(), info.dwSize.X, at, &got);
        std::string line(cells.data(), got);
        for (char &c : line) {
            if (c == '\0')
                c = ' ';
        }
        line.erase(line.find_last_not_of(' ') + 1);
        if (row > 0)
            text += '\n';
        text += line;
    }
    return text;
}

RunResult RunProcess(const std::string &application, const std::string &commandLine,
                     const std::string &directory, DWORD timeoutMs, DWORD creationFlags)
{
    RunResult result;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> cmd(commandLine.begin(), commandLine.end());
    cmd.push_back('\0');
    if (!CreateProcessA(application.empty() ? NULL : application.c_str(), cmd.data(), NULL, NULL,
                        FALSE, creationFlags, NULL, directory.empty() ? NULL : directory.c_str(),
                        &si, &pi)) {
        result.error = GetLastError();
        return result;
    }
    result.started = true;
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_TIMEOUT) {
        result.timedOut = true;
        TerminateProcess(pi.hProcess, 999);
        WaitForSingleObject(pi.hProcess, 5000);
    }
    GetExitCodeProcess(pi.hProcess, &result.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

} // namespace ferrotest

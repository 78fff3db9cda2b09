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
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name != "." && name != "..")
                RemoveTree(path + "\\" + name);
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

void ClearDrive(char letter)
{
    std::string root = std::string(1, letter) + ":\\";
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((root + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = fd.cFileName;
        if (name != "." && name != "..")
            RemoveTree(root + name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

void PutWindowsIni(const std::string &name, const std::string &text)
{
    std::string path = WindowsFile(name);
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
    WriteBytes(path, text);
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
}

void RemoveWindowsIni(const std::string &name)
{
    std::string path = WindowsFile(name);
    WritePrivateProfileStringA(NULL, NULL, NULL, path.c_str());
    DeleteFileA(path.c_str());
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
    for (int attempt = 0; attempt < 30 && FileExists(path_); ++attempt) {
        if (attempt > 0)
            Sleep(100);
        RemoveTree(path_);
    }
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

NetworkFolder::~NetworkFolder()
{
    if (path_.empty())
        return;
    for (int attempt = 0; attempt < 30 && FileExists(path_); ++attempt) {
        if (attempt > 0)
            Sleep(100);
        RemoveTree(path_);
    }
}

bool WriteKeyPress(HANDLE conin, WORD virtualKey, unsigned char ch, DWORD controlKeyState)
{
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD &key = records[i].Event.KeyEvent;
        key.bKeyDown = i == 0;
        key.wRepeatCount = 1;
        key.wVirtualKeyCode = virtualKey;
        key.wVirtualScanCode = (WORD)MapVirtualKeyA(virtualKey, 0);
        key.uChar.AsciiChar = (CHAR)ch;
        key.dwControlKeyState = controlKeyState;
    }
    DWORD written = 0;
    return WriteConsoleInputA(conin, records, 2, &written) && written == 2;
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

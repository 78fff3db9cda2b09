// Fixture files and folders for the tests; see files.h.
#include "files.h"

#include <stdio.h>

namespace ferrotest
{

// Builds fixture paths, reads and writes whole files, and creates, copies and deletes directory
// trees through the ANSI Win32 calls. Failures show up as a false, empty or missing result, so a
// test has to check what it gets. RemoveTree recurses over the listing DirectoryNames gives it,
// and TempDir ties MakeDirs and RemoveTree to an object's lifetime.
std::string KitFile(const std::string &name)
{
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string dir(self, n);
    // The + 1 keeps the backslash: "K:\bin\a.exe" with the name "b.dll" gives "K:\bin\b.dll".
    return dir.substr(0, dir.find_last_of('\\') + 1) + name;
}

std::string WindowsFile(const std::string &name)
{
    char windir[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windir, MAX_PATH);
    std::string path(windir, n);
    // Windows ends only a root directory such as "C:\" with a backslash, so one is added just
    // where it is missing.
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path + name;
}

std::string VirtualStoreFile(const std::string &name)
{
    char folder[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("LOCALAPPDATA", folder, MAX_PATH);
    std::string windows = WindowsFile(name);
    // substr(2) drops the drive and colon, so "C:\windows\a.ini" adds "\windows\a.ini" to the
    // store's folder. For a value that does not fit, n is the size needed and the buffer is not
    // used.
    return std::string(folder, n < MAX_PATH ? n : 0) + "\\VirtualStore" + windows.substr(2);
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
    // A short write counts as failure too.
    return ok && written == bytes.size();
}

bool ReadBytes(const std::string &path, std::string *bytes)
{
    // Sharing for writing lets a test read a file that another process still holds open for
    // writing.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // Cleared only after the open has succeeded: on failure the caller's string keeps its old
    // content.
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
    // For "a\r\nb" the first pass takes "a\r" and strips it to "a", the second starts at 3 and
    // takes "b". A final line end adds no empty line, while blank lines in between are kept.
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

bool MakeDirs(const std::string &path)
{
    // The second byte of a double-byte character (code page 932) may be the backslash's.
    for (size_t i = 3; i <= path.size(); ++i) {
        // Starting at 3 skips "C:\". For "C:\a\b" this creates "C:\a" at 4 and "C:\a\b" at 6, the
        // end. Results are ignored because parents often exist already; the attributes read
        // afterwards decide.
        if (i == path.size() || path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), NULL);
        else if (IsDBCSLeadByte((BYTE)path[i]))
            ++i;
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
        // `ok` stands last so that the copy runs even after an earlier failure: one bad entry
        // makes the result false but does not stop the rest.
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
    // DeleteFileA refuses a read-only file.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A link is never descended into, which would delete its target's contents. RemoveDirectoryA
    // is the fallback for directory links, which DeleteFileA refuses.
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY) || (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (!DeleteFileA(path.c_str()))
            RemoveDirectoryA(path.c_str());
        return;
    }
    // The names are collected and the search handle closed before anything is deleted. Children go
    // first, as RemoveDirectoryA takes only an empty directory.
    for (const std::string &name : DirectoryNames(path))
        RemoveTree(path + "\\" + name);
    RemoveDirectoryA(path.c_str());
}

std::string CurrentDirectory()
{
    char cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(MAX_PATH, cwd);
    return std::string(cwd, n < MAX_PATH ? n : 0);
}

// Relies on saved_ being declared before entered_: members are initialised in that order, so the
// old directory is read before the switch.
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
    // The process id keeps test programs running at the same time apart.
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
        // The first attempt runs at once; the other 29 wait 100 ms each, about three seconds in
        // all before giving up silently.
        if (attempt > 0)
            Sleep(100);
        RemoveTree(path_);
    }
}

} // namespace ferrotest

// Helpers shared by the Win32 test programs that run under the private Wine prefix.
//
// The prefix (tests/harness/wine-prefix) maps:
//   K:  the build's bin folder, where every binary of the kit and the tests lies (CD-ROM type)
//   D: E: F:  empty fixed test drives;  G: a CD-ROM drive;  H: a network drive
// Tests create their fixtures at run time and remove them again.
#ifndef FERROTEST_H
#define FERROTEST_H

#include <windows.h>
#include <string>
#include <vector>

namespace ferrotest
{

// Full path of a file beside the running test program (the kit's bin folder).
std::string KitFile(const std::string &name);
// Full path of a file in the Windows directory (C:\windows).
std::string WindowsFile(const std::string &name);

bool WriteBytes(const std::string &path, const std::string &bytes);
bool ReadBytes(const std::string &path, std::string *bytes);
bool FileExists(const std::string &path);
// A file's bytes, or "" where it cannot be read.
std::string ReadText(const std::string &path);
// A text file's lines without their ends (CRLF or LF); none where it cannot be read.
std::vector<std::string> Lines(const std::string &path);
// The names in a directory, without "." and "..", in listing order.
std::vector<std::string> DirectoryNames(const std::string &dir);
// `n` times the character `c`.
std::string Repeat(char c, size_t n);

// Names each case of a table test by its row's `name` (a name generator for
// INSTANTIATE_TEST_SUITE_P).
struct ByRowName {
    template <typename Info> std::string operator()(const Info &info) const
    {
        return info.param.name;
    }
};

// Seconds between two QueryPerformanceCounter readings.
double Seconds(const LARGE_INTEGER &from, const LARGE_INTEGER &to);

// Creates a directory and its parents.
bool MakeDirs(const std::string &path);
// Copies the contents of directory `from` into directory `to` (created when missing).
bool CopyTree(const std::string &from, const std::string &to);
// Removes a file or a directory tree, clearing read-only and hidden attributes first.
void RemoveTree(const std::string &path);
// Removes everything on a test drive ('D', 'E', 'F', 'G', 'H'), leaving its root.
void ClearDrive(char letter);

// INI files written whole or removed, the profile cache flushed before and after so that
// the next profile call reads the file as it is now.
void PutIni(const std::string &path, const std::string &text);
void RemoveIni(const std::string &path);
// The same for INI files in the Windows directory, by name.
void PutWindowsIni(const std::string &name, const std::string &text);
void RemoveWindowsIni(const std::string &name);

// The process's current directory.
std::string CurrentDirectory();

// Makes a directory current for the object's lifetime, then puts the previous one back.
class ScopedCurrentDirectory
{
  public:
    explicit ScopedCurrentDirectory(const std::string &dir);
    ~ScopedCurrentDirectory();
    ScopedCurrentDirectory(const ScopedCurrentDirectory &) = delete;
    ScopedCurrentDirectory &operator=(const ScopedCurrentDirectory &) = delete;
    // False when `dir` could not be made current.
    bool entered() const { return entered_; }

  private:
    std::string saved_;
    bool entered_;
};

// A scratch directory on C: that is removed when the object goes out of scope.
class TempDir
{
  public:
    explicit TempDir(const std::string &tag);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "\\" + name; }

  protected:
    TempDir() = default; // for scratch directories elsewhere, which set path_ themselves
    std::string path_;
};

// Makes `link` a directory link to `target` (both Windows paths on mapped drives). Wine 8's
// CreateSymbolicLinkA reports success and creates nothing, so the link is a Unix symbolic
// link, made by the Unix `ln` that Wine starts from a \\?\unix\ path; Wine lists it with
// FILE_ATTRIBUTE_REPARSE_POINT and follows it as Windows follows a junction.
bool MakeDirectoryLink(const std::string &link, const std::string &target);
// Removes such a link and nothing else. Wine's DeleteFileA refuses it, and RemoveDirectoryA
// follows it: it would remove an empty target. RemoveTree must not meet such a link.
bool RemoveDirectoryLink(const std::string &link);

// Points the import slot `dll`!`function` of a module loaded in this process at
// `replacement`; answers the slot's old target, or nullptr when the module has no such import.
void *PatchImport(HMODULE module, const char *dll, const char *function, void *replacement);

// The calling process's error mode (SetErrorMode answers it; it is put straight back).
UINT CurrentErrorMode();

// A folder on the network share \\ferro\share, removed when the object goes out of
// scope. Wine serves \\server\share from dosdevices\unc\server\share in the prefix,
// which this creates; path() is empty where that cannot be done (not under Wine).
class NetworkFolder : public TempDir
{
  public:
    explicit NetworkFolder(const std::string &name);
};

// The console of a child process, which this process attaches to (leaving its own) for the
// object's lifetime: its input to write keys into and its screen to read back.
class ChildConsole
{
  public:
    ChildConsole() = default;
    ~ChildConsole();
    ChildConsole(const ChildConsole &) = delete;
    ChildConsole &operator=(const ChildConsole &) = delete;

    // Waits up to `timeoutMs` for the child's console; false when the child ends first or
    // the console's input and screen cannot be opened. A Ctrl+C written as a key may reach
    // every process of the console as a signal, so this one ignores Ctrl+C from then on.
    bool Attach(HANDLE process, DWORD processId, DWORD timeoutMs);
    HANDLE in() const { return in_; }
    HANDLE out() const { return out_; }
    // The screen's rows up to the cursor's, joined by "\n", trailing blanks removed and NUL
    // cells shown as blanks; "<no screen>" where it cannot be read.
    std::string Screen() const;

  private:
    HANDLE in_ = INVALID_HANDLE_VALUE;
    HANDLE out_ = INVALID_HANDLE_VALUE;
    bool attached_ = false;
};

// Result of a child process run to completion.
struct RunResult {
    bool started = false;
    bool timedOut = false;
    DWORD exitCode = 0;
    DWORD error = 0; // GetLastError when not started
};

// Starts `commandLine` (with `application` as lpApplicationName when not empty) in
// `directory` and waits up to `timeoutMs`; a child still running then is killed.
RunResult RunProcess(const std::string &application, const std::string &commandLine,
                     const std::string &directory, DWORD timeoutMs, DWORD creationFlags = 0);

} // namespace ferrotest

#endif

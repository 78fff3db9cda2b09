// Test support: fixture files and folders, the kit folder and the Windows directory, and the
// current directory.
#ifndef FERROTEST_FILES_H
#define FERROTEST_FILES_H

#include <windows.h>
#include <string>
#include <vector>

namespace ferrotest
{

// Full path of a file beside the running test program (the kit's bin folder).
std::string KitFile(const std::string &name);
// Full path of a file in the Windows directory (C:\windows).
std::string WindowsFile(const std::string &name);
// Full path of the calling user's VirtualStore copy of that file, where Windows puts the writes
// of an old program to the Windows directory (<LOCALAPPDATA>\VirtualStore\windows\<name>).
// Wine has no such redirection: tests make the copy by hand.
std::string VirtualStoreFile(const std::string &name);

bool WriteBytes(const std::string &path, const std::string &bytes);
bool ReadBytes(const std::string &path, std::string *bytes);
bool FileExists(const std::string &path);
// A file's bytes, or "" where it cannot be read.
std::string ReadText(const std::string &path);
// A text file's lines without their ends (CRLF or LF); none where it cannot be read.
std::vector<std::string> Lines(const std::string &path);
// The names in a directory, without "." and "..", in listing order.
std::vector<std::string> DirectoryNames(const std::string &dir);

// Creates a directory and its parents.
bool MakeDirs(const std::string &path);
// Copies the contents of directory `from` into directory `to` (created when missing).
bool CopyTree(const std::string &from, const std::string &to);
// Removes a file or a directory tree, clearing read-only and hidden attributes first.
void RemoveTree(const std::string &path);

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

} // namespace ferrotest

#endif

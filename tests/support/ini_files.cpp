// Settings files written and read by the tests; see ini_files.h.
#include "ini_files.h"

#include "files.h"

#include <windows.h>

namespace ferrotest
{

// Puts settings files in place or removes them, with every variant ending in PutIni or RemoveIni
// on a full path. The call with three NULLs flushes the profile cache, and must stand on both
// sides of the change to the file.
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

void PutVirtualStoreIni(const std::string &name, const std::string &text)
{
    std::string path = VirtualStoreFile(name);
    // WriteBytes creates no folders, so the file's own folder must exist before PutIni runs.
    MakeDirs(path.substr(0, path.find_last_of('\\')));
    PutIni(path, text);
}

void RemoveVirtualStoreIni(const std::string &name)
{
    RemoveIni(VirtualStoreFile(name));
}

} // namespace ferrotest

// The test prefix's drives, directory links and network share; see drives.h.
#include "drives.h"
#include "processes.h"

namespace ferrotest
{

void ClearDrive(char letter)
{
    const std::string drive = std::string(1, letter) + ":";
    for (const std::string &name : DirectoryNames(drive))
        RemoveTree(drive + "\\" + name);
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

} // namespace ferrotest

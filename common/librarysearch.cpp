// Where the kit's programs let the system look for libraries; see librarysearch.h.
#include "librarysearch.h"
#include "kitpaths.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// Both are taken at run time: the kit still starts on systems that lack them.
typedef BOOL(WINAPI *SetDefaultDllDirectoriesFn)(DWORD);
typedef BOOL(WINAPI *SetDllDirectoryFn)(LPCSTR);

void KeepLibrarySearchInSystem(void)
{
    SetDefaultDllDirectoriesFn setDefault =
        KernelFunction<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories");
    if (setDefault != NULL && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;
    SetDllDirectoryFn setDirectory = KernelFunction<SetDllDirectoryFn>("SetDllDirectoryA");
    if (setDirectory != NULL)
        setDirectory("");
}

void LetChildSearchAsUsual(void)
{
    // Whatever the last call did: no DLL directory is harmless where none was set.
    SetDllDirectoryFn setDirectory = KernelFunction<SetDllDirectoryFn>("SetDllDirectoryA");
    if (setDirectory != NULL)
        setDirectory(NULL);
}

HMODULE LoadSystemLibrary(const char *name)
{
    char path[MAX_PATH];
    if (!SystemFilePath(path, MAX_PATH, name))
        return NULL;
    return LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
}

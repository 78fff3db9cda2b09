#include "librarysearch.h"
#include "kitpaths.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

// Both are taken at run time: the kit still starts on systems that lack them.
typedef BOOL(WINAPI *SetDllDirectoryFn)(LPCSTR);

static SetDllDirectoryFn SetDllDirectoryFunction(HMODULE kernel)
{
    return reinterpret_cast<SetDllDirectoryFn>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "SetDllDirectoryA")));
}

void KeepLibrarySearchInSystem(void)
{
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel == NULL)
        return;
    SetDefaultDllDirectoriesFn setDefault = reinterpret_cast<SetDefaultDllDirectoriesFn>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefault != NULL && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32))
        return;
    SetDllDirectoryFn setDirectory = SetDllDirectoryFunction(kernel);
    if (setDirectory != NULL)
        setDirectory("");
}

void LetChildSearchAsUsual(void)
{
    // Whatever the last call did: no DLL directory is harmless where none was set.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    SetDllDirectoryFn setDirectory = kernel != NULL ? SetDllDirectoryFunction(kernel) : NULL;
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

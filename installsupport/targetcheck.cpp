// Whether the product may be installed into a directory: not where the sibling product's
// BIN\PLANRUN.EXE of version 1.0 stands. Whatever cannot be examined stands in no one's way.
#include "ferrokit.h"
#include "kitpaths.h"
#include "librarysearch.h"
#include "quiet_errors.h"

#include <stdlib.h>

namespace
{

const char kPlanrunTail[] = "BIN\\PLANRUN.EXE";
const DWORD kVersionOne = 0x00010000;

typedef DWORD(WINAPI *GetFileVersionInfoSizeFn)(LPCSTR, LPDWORD);
typedef BOOL(WINAPI *GetFileVersionInfoFn)(LPCSTR, DWORD, DWORD, LPVOID);
typedef BOOL(WINAPI *VerQueryValueFn)(LPCVOID, LPCSTR, LPVOID *, PUINT);

// The version library from the system directory, never from the engine's folder: VERSION.dll
// is not one of the system's known DLLs, so a copy planted beside the engine (on the media or
// in a download folder) would be loaded by name before the system's own.
struct VersionLibrary {
    HMODULE module;
    GetFileVersionInfoSizeFn getSize;
    GetFileVersionInfoFn getInfo;
    VerQueryValueFn query;
};

// Loads the system directory's VERSION.dll by full path and binds the three functions.
// 0 when any of that fails; nothing is left loaded then.
int LoadVersionLibrary(VersionLibrary *library)
{
    library->module = LoadSystemLibrary("VERSION.dll");
    if (library->module == NULL)
        return 0;
    library->getSize =
        LibraryFunction<GetFileVersionInfoSizeFn>(library->module, "GetFileVersionInfoSizeA");
    library->getInfo =
        LibraryFunction<GetFileVersionInfoFn>(library->module, "GetFileVersionInfoA");
    library->query = LibraryFunction<VerQueryValueFn>(library->module, "VerQueryValueA");
    if (library->getSize == NULL || library->getInfo == NULL || library->query == NULL) {
        FreeLibrary(library->module);
        return 0;
    }
    return 1;
}

// True when the file carries version information whose file and product versions are both
// 1.0 (major 1, minor 0); build and revision numbers do not count.
bool IsVersionOne(const VersionLibrary *library, const char *path)
{
    DWORD handle = 0;
    DWORD size = library->getSize(path, &handle);
    if (size == 0)
        return false;
    void *info = malloc(size);
    if (info == NULL)
        return false;
    bool one = false;
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT fixedSize = 0;
    if (library->getInfo(path, handle, size, info) &&
        library->query(info, "\\", reinterpret_cast<void **>(&fixed), &fixedSize) &&
        fixed != NULL && fixedSize >= sizeof(VS_FIXEDFILEINFO)) {
        one = fixed->dwFileVersionMS == kVersionOne && fixed->dwProductVersionMS == kVersionOne;
    }
    free(info);
    return one;
}

int CheckDirectory(const char *directory)
{
    // No directory, or one whose BIN\PLANRUN.EXE would not fit a path, cannot be examined.
    // An empty directory gets its backslash too: BIN\PLANRUN.EXE below the drive's root.
    char path[MAX_PATH];
    if (directory == NULL || !JoinPath(path, MAX_PATH, directory, kPlanrunTail))
        return 1;
    CharUpperBuffA(path, lstrlenA(path));
    // Loaded only now, when a path is to be examined, and released within the call. Without
    // the library nothing can be examined, which stands in no one's way either.
    VersionLibrary library;
    if (!LoadVersionLibrary(&library))
        return 1;
    int answer = IsVersionOne(&library, path) ? 0 : 1;
    FreeLibrary(library.module);
    return answer;
}

} // namespace

int WINAPI CanInstallToDirectory(const char *directory)
{
    return RunQuietly(CheckDirectory, directory);
}

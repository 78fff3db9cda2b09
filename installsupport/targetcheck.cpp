// Whether the product may be installed into a directory: not where the sibling product's
// BIN\PLANRUN.EXE of version 1.0 stands. Whatever cannot be examined stands in no one's way.
#include "ferrokit.h"

#include <stdlib.h>

static const char kPlanrunTail[] = "BIN\\PLANRUN.EXE";
static const DWORD kVersionOne = 0x00010000;

// True when the file carries version information whose file and product versions are both
// 1.0 (major 1, minor 0); build and revision numbers do not count.
static bool IsVersionOne(const char *path)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return false;
    void *info = malloc(size);
    if (info == NULL)
        return false;
    bool one = false;
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT fixedSize = 0;
    if (GetFileVersionInfoA(path, handle, size, info) &&
        VerQueryValueA(info, "\\", (void **)&fixed, &fixedSize) && fixed != NULL &&
        fixedSize >= sizeof(VS_FIXEDFILEINFO)) {
        one = fixed->dwFileVersionMS == kVersionOne && fixed->dwProductVersionMS == kVersionOne;
    }
    free(info);
    return one;
}

int WINAPI CanInstallToDirectory(const char *directory)
{
    // No directory, or one whose BIN\PLANRUN.EXE would not fit a path, cannot be examined.
    if (directory == NULL)
        return 1;
    int length = lstrlenA(directory);
    int needsBackslash = length == 0 || directory[length - 1] != '\\';
    if (length + needsBackslash + (int)sizeof kPlanrunTail > MAX_PATH)
        return 1;

    char path[MAX_PATH];
    lstrcpyA(path, directory);
    CharUpperBuffA(path, length);
    if (needsBackslash)
        path[length++] = '\\';
    lstrcpyA(path + length, kPlanrunTail);
    return IsVersionOne(path) ? 0 : 1;
}

// Stand-in for Ferrokit.dll with the same four exports and fixed answers, so that a
// test can tell from the sample engine's log that each call reached the library:
// an installation is "found" in D:\TARNWELL32\, which may not be installed into again.
#include <windows.h>
#include <string.h>

static const char kFoundRoot[] = "D:\\TARNWELL32\\";

extern "C" int WINAPI FindTarnwell(char *rootOut)
{
    strcpy(rootOut, kFoundRoot);
    return 1;
}

extern "C" int WINAPI IsTarnwellInDirectory(const char *directory)
{
    return _stricmp(directory, kFoundRoot) == 0;
}

extern "C" int WINAPI CanInstallToDirectory(const char *directory)
{
    return _stricmp(directory, kFoundRoot) != 0;
}

extern "C" int WINAPI DoUpdate(const char *)
{
    return 0;
}

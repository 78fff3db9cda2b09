// A stranger's VERSION.dll, as someone might leave it beside the installation engine. Its
// code announces itself when it runs, and it says that every file is version 1.0, so a
// target check that used it would refuse every directory.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        SetEnvironmentVariableA("FERRO_PLANTED_VERSION_RAN", "1");
    return TRUE;
}

static VS_FIXEDFILEINFO g_versionOne = {VS_FFI_SIGNATURE,
                                        VS_FFI_STRUCVERSION,
                                        0x00010000,
                                        0,
                                        0x00010000,
                                        0,
                                        0,
                                        0,
                                        VOS__WINDOWS32,
                                        VFT_APP,
                                        0,
                                        0,
                                        0};

extern "C" DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR, LPDWORD handle)
{
    if (handle != NULL)
        *handle = 0;
    return sizeof g_versionOne;
}

extern "C" BOOL WINAPI GetFileVersionInfoA(LPCSTR, DWORD, DWORD, LPVOID)
{
    return TRUE;
}

extern "C" BOOL WINAPI VerQueryValueA(LPCVOID, LPCSTR, LPVOID *value, PUINT length)
{
    *value = &g_versionOne;
    *length = sizeof g_versionOne;
    return TRUE;
}

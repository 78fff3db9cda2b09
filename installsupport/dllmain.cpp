// Load and unload do no work of the library's own: every export is complete in itself.
#include "ferrokit.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

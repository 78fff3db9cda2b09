// The launcher's message boxes. They have no owner window: the dialog is gone by the time
// anything can fail.
#include "ferrogate.h"

void ShowSetupError(const char *text)
{
    MessageBoxA(NULL, text, "Setup TWData Error", MB_OK | MB_ICONERROR);
}

int ShowCopyError(const char *fileName)
{
    char text[100];
    wsprintfA(text, "Error copying: %s", fileName);
    MessageBoxA(NULL, text, "Copy error", MB_OK);
    return 0;
}

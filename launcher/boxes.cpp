// The launcher's message boxes. They have no owner window: the dialog is gone by the time
// anything can fail.
#include "ferrogate.h"
#include "texts.h"

void ShowSetupError(const char *text)
{
    MessageBoxA(NULL, text, SETUP_ERROR_CAPTION, MB_OK | MB_ICONERROR);
}

int ShowCopyError(const char *fileName)
{
    char text[100];
    wsprintfA(text, COPY_ERROR_FORMAT, fileName);
    MessageBoxA(NULL, text, COPY_ERROR_CAPTION, MB_OK);
    return 0;
}

// Holds a test prefix's desktop open for a whole test run. Wine's server closes a desktop one
// second after its last program has left it, and a program that starts just then finds it
// going: a console it asks for never comes, so the prompt ends at once as without one.
// tests/harness/wine-session starts it with the prefix's server, which ends it.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // A hidden window makes this thread one of the desktop's users for as long as it runs.
    HWND window =
        CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, NULL, NULL, instance, NULL);
    if (window == NULL)
        return 1;
    MSG message;
    while (GetMessageA(&message, NULL, 0, 0) > 0)
        DispatchMessageA(&message);
    return 0;
}

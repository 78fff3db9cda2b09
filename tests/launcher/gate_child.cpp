// Stand-in child for the launcher tests: started as SETUP.EXE (or as a decoy), it
// appends to CHILD.LOG in its current directory how it was started, then waits and
// exits as the environment asks:
//   FERRO_CHILD_SLEEP_MS  milliseconds to wait before the last line (default 0)
//   FERRO_CHILD_EXIT      exit code (default 0)
//   FERRO_CHILD_WINDOW    when set, opens and closes a window first and logs nothing
#include <windows.h>
#include <stdlib.h>
#include <string.h>

static void AppendLine(const char *key, const char *value)
{
    HANDLE file = CreateFileA("CHILD.LOG", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(file, key, (DWORD)strlen(key), &written, NULL);
    WriteFile(file, value, (DWORD)strlen(value), &written, NULL);
    WriteFile(file, "\r\n", 2, &written, NULL);
    CloseHandle(file);
}

static DWORD NumberFromEnvironment(const char *name)
{
    char text[32];
    DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
    if (length == 0 || length >= sizeof text)
        return 0;
    return (DWORD)strtoul(text, NULL, 10);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // A program that opens a window and does nothing about where libraries come from.
    if (GetEnvironmentVariableA("FERRO_CHILD_WINDOW", NULL, 0) != 0) {
        HWND window = CreateWindowA("STATIC", "child", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                                    100, NULL, NULL, NULL, NULL);
        DestroyWindow(window);
        return 0;
    }
    char text[MAX_PATH + 1];
    AppendLine("cmdline=", GetCommandLineA());
    GetCurrentDirectoryA(sizeof text, text);
    AppendLine("cwd=", text);
    GetModuleFileNameA(NULL, text, sizeof text);
    AppendLine("module=", text);
    Sleep(NumberFromEnvironment("FERRO_CHILD_SLEEP_MS"));
    AppendLine("ended", "");
    return (int)NumberFromEnvironment("FERRO_CHILD_EXIT");
}

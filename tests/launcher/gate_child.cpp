// The launcher tests' stand-in engine: started as SETUP.EXE (or as a decoy), it appends to
// CHILD.LOG in its current directory how it was started, then does what its environment asks.
#include <windows.h>
#include <sddl.h>
#include <stdlib.h>
#include <string.h>

static void AppendLine(const char *key, const char *value)
{
    char log[MAX_PATH] = "CHILD.LOG";
    DWORD length = GetEnvironmentVariableA("FERRO_CHILD_LOG", log, sizeof log);
    if (length == 0 || length >= sizeof log)
        lstrcpyA(log, "CHILD.LOG");
    HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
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

// Each name of the variable's list, followed by |, handed to `action`.
static void ForEachName(const char *variable, void (*action)(const char *name))
{
    char list[1024];
    DWORD length = GetEnvironmentVariableA(variable, list, sizeof list);
    if (length == 0 || length >= sizeof list)
        return;
    for (char *name = list, *end; (end = strchr(name, '|')) != NULL; name = end + 1) {
        *end = '\0';
        action(name);
    }
}

static void LogFirstLine(const char *name)
{
    char line[256] = "";
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    DWORD read = 0;
    if (file != INVALID_HANDLE_VALUE) {
        ReadFile(file, line, sizeof line - 1, &read, NULL);
        CloseHandle(file);
    }
    line[read] = '\0';
    line[strcspn(line, "\r\n")] = '\0';
    char key[MAX_PATH + 8];
    wsprintfA(key, "read %s=", name);
    AppendLine(key, file == INVALID_HANDLE_VALUE ? "(cannot be opened)" : line);
}

static void LogChangeTried(const char *name)
{
    char text[MAX_PATH + 32];
    HANDLE file =
        CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, 0, NULL);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    wsprintfA(text, "%s error=%lu", name, error);
    AppendLine("write ", text);
    error = DeleteFileA(name) ? 0 : GetLastError();
    wsprintfA(text, "%s error=%lu", name, error);
    AppendLine("delete ", text);
}

static void Swap(const char *pair)
{
    char from[MAX_PATH];
    const char *to = strchr(pair, '>');
    if (to == NULL || (size_t)(to - pair) >= sizeof from)
        return;
    memcpy(from, pair, to - pair);
    from[to - pair] = '\0';
    char text[16];
    wsprintfA(text, "%lu", CopyFileA(from, to + 1, FALSE) ? 0UL : GetLastError());
    AppendLine("swapped error=", text);
}

static void LogSecurity(const char *folder)
{
    DWORD buffer[1024];
    DWORD needed = 0;
    char *text = NULL;
    const SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    char key[MAX_PATH + 16];
    wsprintfA(key, "security %s=", folder);
    if (GetFileSecurityA(folder, parts, buffer, sizeof buffer, &needed) &&
        ConvertSecurityDescriptorToStringSecurityDescriptorA(buffer, SDDL_REVISION_1, parts, &text,
                                                             NULL)) {
        AppendLine(key, text);
        LocalFree(text);
    } else {
        AppendLine(key, "(cannot be read)");
    }
}

// Waits and exits as its environment asks:
//   FERRO_CHILD_SLEEP_MS  milliseconds to wait before the last line (default 0)
//   FERRO_CHILD_EXIT      exit code (default 0)
//   FERRO_CHILD_WINDOW    when set, opens and closes a window first and logs nothing
//   FERRO_CHILD_LOG       the log's full path, for CHILD.LOG (a clean room is gone after the run)
//   FERRO_CHILD_READ      names, each followed by |: logs "read <name>=<its first line>"
//   FERRO_CHILD_WRITE     names, each followed by |: logs "write <name> error=<n>" for an open
//                         for writing and "delete <name> error=<n>" for a deletion (0: done)
//   FERRO_CHILD_SWAP      pairs "<from>><to>", each followed by |: copies each over the other
//                         file first, as a user who changes the medium while the engine runs
//   FERRO_CHILD_SECURITY  when set, logs "security <folder>=<owner and access list>" for its
//                         current directory and the folder above, as the system reports them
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
    ForEachName("FERRO_CHILD_SWAP", Swap);
    if (GetEnvironmentVariableA("FERRO_CHILD_SECURITY", NULL, 0) != 0) {
        LogSecurity(".");
        LogSecurity("..");
    }
    ForEachName("FERRO_CHILD_READ", LogFirstLine);
    ForEachName("FERRO_CHILD_WRITE", LogChangeTried);
    Sleep(NumberFromEnvironment("FERRO_CHILD_SLEEP_MS"));
    AppendLine("ended", "");
    return (int)NumberFromEnvironment("FERRO_CHILD_EXIT");
}

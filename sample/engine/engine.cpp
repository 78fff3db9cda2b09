// The sample distribution's SETUP.EXE, standing in for a real engine to show the road through
// the kit: it logs how it was started into ENGINE.LOG and runs SETUP.INS, which calls the
// library's exports one at a time, by name. It shows no window.
#include "librarysearch.h"

#include <windows.h>
#include <stdio.h>
#include <string.h>

namespace
{

typedef int(WINAPI *FindExport)(char *rootOut);
typedef int(WINAPI *PathExport)(const char *path);

const int kLineSize = 1024;

char g_logPath[MAX_PATH];

void Log(const char *format, ...)
{
    FILE *log = fopen(g_logPath, "a");
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    vfprintf(log, format, args);
    va_end(args);
    fputc('\n', log);
    fclose(log);
}

// Replaces every `name` in `text` by `value`, as far as the buffer allows.
void Substitute(char *text, size_t size, const char *name, const char *value)
{
    char result[kLineSize * 2] = "";
    size_t nameLength = strlen(name);
    const char *rest = text;
    for (const char *hit = strstr(rest, name); hit; hit = strstr(rest, name)) {
        strncat(result, rest, (size_t)(hit - rest));
        strncat(result, value, sizeof result - strlen(result) - 1);
        rest = hit + nameLength;
    }
    strncat(result, rest, sizeof result - strlen(result) - 1);
    snprintf(text, size, "%s", result);
}

void Trim(char *text)
{
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                          text[length - 1] == ' ' || text[length - 1] == '\t'))
        text[--length] = '\0';
    size_t start = strspn(text, " \t");
    memmove(text, text + start, length - start + 1);
}

// Splits "word rest" into the word and the trimmed rest (empty when there is none).
char *SplitWord(char *line)
{
    char *space = line + strcspn(line, " \t");
    if (*space == '\0')
        return space;
    *space++ = '\0';
    Trim(space);
    return space;
}

struct Engine {
    char engineDir[MAX_PATH]; // SETUP.EXE's folder, with a trailing backslash
    char sourceDir[MAX_PATH]; // its parent, without one
    char found[MAX_PATH];     // FindTarnwell's last answer
    HMODULE library;
};

void LoadLibraryNamed(Engine *engine, const char *name)
{
    char joined[MAX_PATH * 2];
    if (name[0] == '\\' || (name[0] && name[1] == ':'))
        snprintf(joined, sizeof joined, "%s", name);
    else
        snprintf(joined, sizeof joined, "%s%s", engine->engineDir, name);
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(joined, MAX_PATH, full, NULL);
    if (length == 0 || length >= MAX_PATH) {
        Log("load %s: path too long", name);
        return;
    }
    if (engine->library)
        FreeLibrary(engine->library);
    engine->library = LoadLibraryA(full);
    if (engine->library)
        Log("load %s: loaded", full);
    else
        Log("load %s: failed, error %lu", full, GetLastError());
}

void Call(Engine *engine, const char *exportName, const char *argument)
{
    if (!engine->library)
        LoadLibraryNamed(engine, "Ferrokit.dll");
    // The real type is known from the export's name.
    const bool find = strcmp(exportName, "FindTarnwell") == 0;
    FindExport findExport = find ? LibraryFunction<FindExport>(engine->library, exportName) : NULL;
    PathExport pathExport = find ? NULL : LibraryFunction<PathExport>(engine->library, exportName);
    if (!findExport && !pathExport) {
        Log("call %s: no such export", exportName);
        return;
    }
    if (findExport) {
        char buffer[MAX_PATH];
        memset(buffer, 0, sizeof buffer);
        int result = findExport(buffer);
        buffer[MAX_PATH - 1] = '\0';
        if (result)
            strcpy(engine->found, buffer);
        Log("call FindTarnwell -> %d, buffer \"%s\"", result, buffer);
        return;
    }
    int result = pathExport(argument);
    Log("call %s(\"%s\") -> %d", exportName, argument, result);
}

// One line of SETUP.INS (blank lines and lines starting with ';' are skipped):
//   load <path>          the library to call; a relative path counts from SETUP.EXE's folder
//   call <Export> [arg]  FindTarnwell (no argument: the engine's 260-byte buffer) or
//                        IsTarnwellInDirectory, CanInstallToDirectory, DoUpdate with a path
//   mkdir <path>         creates a directory (a target, before DoUpdate writes into it)
//   echo <text>          writes the text into the log
// In arguments, $FOUND stands for what FindTarnwell last wrote into its buffer, and $SOURCE for
// the distribution folder (the parent of SETUP.EXE's folder).
void RunLine(Engine *engine, char *line, int number)
{
    Trim(line);
    if (line[0] == '\0' || line[0] == ';')
        return;
    char whole[kLineSize];
    snprintf(whole, sizeof whole, "%s", line);
    char *argument = SplitWord(line);
    if (strstr(argument, "$FOUND") && engine->found[0] == '\0') {
        Log("%s %s: skipped, FindTarnwell has found nothing", line, argument);
        return;
    }
    Substitute(argument, kLineSize, "$FOUND", engine->found);
    Substitute(argument, kLineSize, "$SOURCE", engine->sourceDir);
    if (_stricmp(line, "load") == 0) {
        LoadLibraryNamed(engine, argument);
    } else if (_stricmp(line, "call") == 0) {
        char *callArgument = SplitWord(argument);
        Call(engine, argument, callArgument);
    } else if (_stricmp(line, "mkdir") == 0) {
        BOOL made = CreateDirectoryA(argument, NULL);
        Log("mkdir %s: %s", argument, made ? "created" : "not created");
    } else if (_stricmp(line, "echo") == 0) {
        Log("%s", argument);
    } else {
        Log("SETUP.INS line %d not understood: %s", number, whole);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // The library may change the current directory and drive while it runs, so the
    // log and the script are named by full path from the start.
    char startDir[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(MAX_PATH, startDir);
    if (length == 0 || length >= MAX_PATH - 16)
        return 1;
    snprintf(g_logPath, sizeof g_logPath, "%s%sENGINE.LOG", startDir,
             startDir[length - 1] == '\\' ? "" : "\\");
    char scriptPath[MAX_PATH];
    snprintf(scriptPath, sizeof scriptPath, "%s%sSETUP.INS", startDir,
             startDir[length - 1] == '\\' ? "" : "\\");

    Engine engine;
    memset(&engine, 0, sizeof engine);
    GetModuleFileNameA(NULL, engine.engineDir, MAX_PATH);
    *(strrchr(engine.engineDir, '\\') + 1) = '\0';
    strcpy(engine.sourceDir, engine.engineDir);
    engine.sourceDir[strlen(engine.sourceDir) - 1] = '\0';
    char *parentEnd = strrchr(engine.sourceDir, '\\');
    if (parentEnd)
        *parentEnd = '\0';

    Log("engine started");
    Log("command line: %s", GetCommandLineA());
    Log("current directory: %s", startDir);
    Log("program: %sSETUP.EXE", engine.engineDir);

    FILE *script = fopen(scriptPath, "r");
    if (!script) {
        Log("no script %s", scriptPath);
    } else {
        char line[kLineSize];
        for (int number = 1; fgets(line, sizeof line, script); ++number)
            RunLine(&engine, line, number);
        fclose(script);
    }
    if (engine.library)
        FreeLibrary(engine.library);
    Log("engine ended");
    return 0;
}

// The shared path rules; see kitpaths.h.
#include "kitpaths.h"

#include <string.h>
#include <wchar.h>

// Scans ANSI paths one whole character at a time and joins them in fixed buffers. The scans step
// by the size computed here, and the backslash test built on them decides how many bytes a join
// needs. Each join measures its full result before it writes. The last functions build paths in
// directories the system reports and test how a path begins.
size_t CharacterSize(const char *text, UINT codePage)
{
    if (text[0] == '\0')
        return 0;
    // A lead byte at the very end has no second byte: it stands alone.
    return IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[0])) && text[1] != '\0' ? 2 : 1;
}

const char *FindCharacter(const char *text, char c, UINT codePage)
{
    for (; *text != '\0'; text += CharacterSize(text, codePage)) {
        if (*text == c)
            return text;
    }
    return NULL;
}

int LastBackslash(const char *path, UINT codePage)
{
    int last = -1;
    // In code page 932 the bytes 0x83 0x5C are one character: the step of 2 passes over 0x5C,
    // which alone would match the backslash.
    for (int i = 0; path[i] != '\0'; i += static_cast<int>(CharacterSize(path + i, codePage))) {
        if (path[i] == '\\')
            last = i;
    }
    return last;
}

bool EndsInBackslash(const char *path, UINT codePage)
{
    int length = static_cast<int>(strlen(path));
    // An empty path needs the length test: LastBackslash gives -1, which would equal length - 1.
    return length > 0 && LastBackslash(path, codePage) == length - 1;
}

size_t DirectoryLength(const char *directory)
{
    return strlen(directory) + (EndsInBackslash(directory) ? 0 : 1);
}

int AppendText(char *buffer, size_t size, const char *text)
{
    size_t used = strlen(buffer);
    size_t added = strlen(text);
    if (!PathFits(used + added, size))
        return 0;
    memcpy(buffer + used, text, added + 1);
    return 1;
}

int AppendBackslash(char *buffer, size_t size)
{
    if (buffer[0] == '\0' || EndsInBackslash(buffer))
        return 1;
    return AppendText(buffer, size, "\\");
}

int JoinPath(char *buffer, size_t size, const char *directory, const char *name)
{
    size_t dirLength = strlen(directory);
    // "C:\KIT" (6) and "A.TXT" (5) give withSlash 7 and 12 characters, so `size` must be at least
    // 13; the backslash goes to index 6.
    size_t withSlash = DirectoryLength(directory);
    if (!PathFits(withSlash + strlen(name), size))
        return 0;
    memcpy(buffer, directory, dirLength);
    if (withSlash > dirLength)
        buffer[dirLength] = '\\';
    strcpy(buffer + withSlash, name);
    return 1;
}

int JoinRelative(char *buffer, size_t size, const char *directory, const char *name)
{
    if (directory[0] != '\0')
        return JoinPath(buffer, size, directory, name);
    if (!PathFits(strlen(name), size))
        return 0;
    strcpy(buffer, name);
    return 1;
}

namespace
{

// `name` in the directory that `readDirectory` (GetSystemDirectoryA or GetWindowsDirectoryA)
// gives; 0 also when that directory cannot be read.
int FileInDirectory(char *buffer, size_t size, UINT(WINAPI *readDirectory)(LPSTR, UINT),
                    const char *name)
{
    char directory[MAX_PATH];
    UINT length = readDirectory(directory, MAX_PATH);
    // A length of MAX_PATH or more is the size the call needed, and `directory` then holds no
    // usable path.
    if (length == 0 || length >= MAX_PATH)
        return 0;
    return JoinPath(buffer, size, directory, name);
}

} // namespace

int SystemFilePath(char *buffer, size_t size, const char *name)
{
    return FileInDirectory(buffer, size, GetSystemDirectoryA, name);
}

int WindowsFilePath(char *buffer, size_t size, const char *name)
{
    return FileInDirectory(buffer, size, GetWindowsDirectoryA, name);
}

bool IsDrivePath(const char *path)
{
    // The tests run left to right and stop at a terminator, so a short path is not read past its
    // end. "C:KIT" fails at index 2.
    return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
           path[1] == ':' && path[2] == '\\';
}

bool IsNetworkPath(const char *path)
{
    return path[0] == '\\' && path[1] == '\\';
}

namespace
{

// `name` in the ANSI code page into `ansi` (`size` bytes) when it converts there and back
// unchanged.
bool ConvertExactly(const wchar_t *name, char *ansi, int size)
{
    BOOL usedDefault = FALSE;
    int length =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name, -1, ansi, size, NULL, &usedDefault);
    // Where the ANSI code page is UTF-8 these flags are refused; the round trip decides there.
    DWORD error = length == 0 ? GetLastError() : 0;
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_FLAGS) {
        usedDefault = FALSE;
        length = WideCharToMultiByte(CP_ACP, 0, name, -1, ansi, size, NULL, NULL);
    }
    if (length == 0 || usedDefault)
        return false;
    wchar_t back[MAX_PATH];
    return MultiByteToWideChar(CP_ACP, 0, ansi, -1, back, MAX_PATH) != 0 && wcscmp(back, name) == 0;
}

} // namespace

bool ConvertsExactly(const wchar_t *name)
{
    // Up to three bytes a character (UTF-8), for a name of fewer than MAX_PATH characters.
    char ansi[MAX_PATH * 3];
    return ConvertExactly(name, ansi, static_cast<int>(sizeof ansi));
}

int ExactAnsiPath(const wchar_t *path, char *buffer, size_t size)
{
    char ansi[MAX_PATH * 3];
    if (!ConvertExactly(path, ansi, static_cast<int>(sizeof ansi))) {
        wchar_t shortName[MAX_PATH];
        DWORD length = GetShortPathNameW(path, shortName, MAX_PATH);
        if (length == 0 || length >= MAX_PATH ||
            !ConvertExactly(shortName, ansi, static_cast<int>(sizeof ansi)))
            return 0;
    }
    if (!PathFits(strlen(ansi), size))
        return 0;
    strcpy(buffer, ansi);
    return 1;
}

// Bounded path building: every path of the launcher lives in a MAX_PATH buffer, and
// a current directory is outside input, so nothing is appended without a length check.
#include "ferrogate.h"

#include <string.h>

int AppendText(char *buffer, size_t size, const char *text)
{
    size_t used = strlen(buffer);
    size_t added = strlen(text);
    if (used + added + 1 > size)
        return 0;
    memcpy(buffer + used, text, added + 1);
    return 1;
}

int AppendBackslash(char *buffer, size_t size)
{
    size_t used = strlen(buffer);
    if (used > 0 && buffer[used - 1] == '\\')
        return 1;
    return AppendText(buffer, size, "\\");
}

int JoinPath(char *buffer, size_t size, const char *directory, const char *name)
{
    size_t dirLength = strlen(directory);
    int needsBackslash = dirLength == 0 || directory[dirLength - 1] != '\\';
    if (dirLength + (needsBackslash ? 1 : 0) + strlen(name) + 1 > size)
        return 0;
    strcpy(buffer, directory);
    if (needsBackslash)
        strcat(buffer, "\\");
    strcat(buffer, name);
    return 1;
}

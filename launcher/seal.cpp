// Ferrogate: the seal that the distribution's assembly wrote into the launcher (seal.h).
#include "seal.h"
#include "ferrogate.h"
#include "resource.h"

#include <string.h>

const SealRow *SealRows(size_t *count)
{
    *count = 0;
    HRSRC found = FindResourceA(NULL, MAKEINTRESOURCEA(IDR_SEAL), RT_RCDATA);
    if (found == NULL || SizeofResource(NULL, found) != SEAL_SIZE)
        return NULL;
    const BYTE *seal = static_cast<const BYTE *>(LockResource(LoadResource(NULL, found)));
    if (seal == NULL)
        return NULL;
    DWORD rows;
    memcpy(&rows, seal + 16, sizeof rows);
    if (rows == 0 || rows > SEAL_ROWS)
        return NULL;
    const SealRow *first = reinterpret_cast<const SealRow *>(seal + 20);
    // Every name ends within its field.
    for (DWORD i = 0; i < rows; ++i) {
        if (memchr(first[i].name, '\0', SEAL_NAME_SIZE) == NULL || first[i].name[0] == '\0')
            return NULL;
    }
    *count = rows;
    return first;
}

bool IsSealed()
{
    size_t count;
    return SealRows(&count) != NULL;
}

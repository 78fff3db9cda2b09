// Ferrogate: the SHA-256 of an open file, through the system's crypto provider (file_hash.h).
#include "file_hash.h"

#ifndef CALG_SHA_256
#define CALG_SHA_256 0x0000800c
#endif

int HashOpenFile(const Advapi &api, HCRYPTPROV provider, HANDLE file, BYTE hash[32])
{
    // From the first byte, whatever was read through the handle before.
    if (SetFilePointer(file, 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return 0;
    HCRYPTHASH state;
    if (!api.CryptCreateHash(provider, CALG_SHA_256, 0, 0, &state))
        return 0;
    BYTE buffer[16384];
    DWORD read = 0;
    BOOL ok;
    while ((ok = ReadFile(file, buffer, sizeof buffer, &read, NULL)) != FALSE && read != 0) {
        if (!api.CryptHashData(state, buffer, read, 0)) {
            ok = FALSE;
            break;
        }
    }
    DWORD size = 32;
    ok = ok && api.CryptGetHashParam(state, HP_HASHVAL, hash, &size, 0) && size == 32;
    api.CryptDestroyHash(state);
    return ok ? 1 : 0;
}

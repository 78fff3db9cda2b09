// Ferrogate: the functions of advapi32.dll that the elevated start needs (the token's elevation,
// SHA-256 and random numbers, a folder's security). They are taken at run time from the system
// directory's copy, so that the launcher still imports kernel32, user32 and msvcrt alone.
#ifndef FERROGATE_ADVAPI_H
#define FERROGATE_ADVAPI_H

#include <windows.h>
#include <wincrypt.h>

struct Advapi {
    HMODULE library;
    BOOL(WINAPI *OpenProcessToken)(HANDLE, DWORD, PHANDLE);
    BOOL(WINAPI *GetTokenInformation)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
    BOOL(WINAPI *CryptAcquireContextA)(HCRYPTPROV *, LPCSTR, LPCSTR, DWORD, DWORD);
    BOOL(WINAPI *CryptReleaseContext)(HCRYPTPROV, DWORD);
    BOOL(WINAPI *CryptGenRandom)(HCRYPTPROV, DWORD, BYTE *);
    BOOL(WINAPI *CryptCreateHash)(HCRYPTPROV, ALG_ID, HCRYPTKEY, DWORD, HCRYPTHASH *);
    BOOL(WINAPI *CryptHashData)(HCRYPTHASH, const BYTE *, DWORD, DWORD);
    BOOL(WINAPI *CryptGetHashParam)(HCRYPTHASH, DWORD, BYTE *, DWORD *, DWORD);
    BOOL(WINAPI *CryptDestroyHash)(HCRYPTHASH);
    BOOL(WINAPI *ConvertStringSecurityDescriptorToSecurityDescriptorA)
    (LPCSTR, DWORD, PSECURITY_DESCRIPTOR *, PULONG);
    BOOL(WINAPI *GetFileSecurityA)
    (LPCSTR, SECURITY_INFORMATION, PSECURITY_DESCRIPTOR, DWORD, LPDWORD);
    BOOL(WINAPI *GetSecurityDescriptorControl)
    (PSECURITY_DESCRIPTOR, PSECURITY_DESCRIPTOR_CONTROL, LPDWORD);
    BOOL(WINAPI *GetSecurityDescriptorOwner)(PSECURITY_DESCRIPTOR, PSID *, LPBOOL);
    BOOL(WINAPI *GetSecurityDescriptorDacl)(PSECURITY_DESCRIPTOR, LPBOOL, PACL *, LPBOOL);
    BOOL(WINAPI *GetAce)(PACL, DWORD, LPVOID *);
    BOOL(WINAPI *IsWellKnownSid)(PSID, WELL_KNOWN_SID_TYPE);
};

// Loads the library and takes every function; 0 (with the library freed) when any is missing.
int LoadAdvapi(Advapi *api);
void FreeAdvapi(Advapi *api);

#endif

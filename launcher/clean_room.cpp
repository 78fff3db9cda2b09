// Ferrogate: where the engine must run elevated, a sealed launcher has the shell start its own
// signed program elevated for the staging directory. That instance copies the sealed files into a
// fresh folder of the system's Temp folder that only Administrators and SYSTEM can write, checks
// and holds each copy, and runs the engine there, so that no file is swapped after the consent.
#include "advapi.h"
#include "child_command.h"
#include "ferrogate.h"
#include "file_hash.h"
#include "install_set.h"
#include "seal.h"
#include "texts.h"

#include <direct.h>
#include <string.h>

namespace
{

// The switch that only the launcher passes, followed by the staging directory in quotes.
const char kElevatedSwitch[] = "/elevated-engine";
// Beside the staging directory, loaded by the engine's script as ..\Ferrokit.dll.
const char kLibraryName[] = "Ferrokit.dll";
// Owned by Administrators; full control for SYSTEM and Administrators alone, inherited by
// everything inside, and nothing inherited from the Temp folder, which every user may write.
// The owner is named too: an owner may always change the access list.
const char kRoomSecurity[] = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// A name taken already (by chance, or made by someone else beforehand) is never used: another
// is drawn, a few times.
const int kNameTries = 8;
const DWORD kTokenElevation = 20; // TOKEN_INFORMATION_CLASS
const DWORD kSddlRevision = 1;    // SDDL_REVISION_1

enum CopyOutcome { kCopied, kChanged, kFailed };

// The launcher's program file into `program` and its folder, with its backslash, into `folder`
// (both MAX_PATH bytes).
int ReadOwnPaths(char *program, char *folder)
{
    DWORD length = GetModuleFileNameA(NULL, program, MAX_PATH);
    int last = LastBackslash(program);
    if (length == 0 || length >= MAX_PATH || last < 0)
        return 0;
    memcpy(folder, program, last + 1);
    folder[last + 1] = '\0';
    return 1;
}

// Whether `stagingDir` is the staging directory below the launcher's own folder.
bool IsOwnStaging(const char *ownFolder, const char *stagingDir)
{
    char own[MAX_PATH];
    return FormStagingDirectory(own, MAX_PATH, ownFolder) && lstrcmpiA(own, stagingDir) == 0;
}

// The staging directory that the switch names, from the command line after the program's name:
// exactly the switch, a blank and a full path in quotes.
int ReadSwitch(const char *commandLine, char *stagingDir)
{
    const size_t length = sizeof kElevatedSwitch - 1;
    if (strncmp(commandLine, kElevatedSwitch, length) != 0 || commandLine[length] != ' ' ||
        commandLine[length + 1] != '"')
        return 0;
    const char *start = commandLine + length + 2;
    const char *end = FindCharacter(start, '"');
    if (end == NULL || end[1] != '\0' || end == start || !PathFits(end - start))
        return 0;
    memcpy(stagingDir, start, end - start);
    stagingDir[end - start] = '\0';
    return 1;
}

bool IsElevated(const Advapi &api)
{
    HANDLE token;
    if (!api.OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD elevated = 0;
    DWORD size = 0;
    BOOL read =
        api.GetTokenInformation(token, static_cast<TOKEN_INFORMATION_CLASS>(kTokenElevation),
                                &elevated, sizeof elevated, &size);
    CloseHandle(token);
    return read && elevated != 0;
}

bool IsAdministratorsOrSystem(const Advapi &api, PSID sid)
{
    return api.IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           api.IsWellKnownSid(sid, WinLocalSystemSid);
}

// Whether the folder's security, as the system now reports it, lets no one but Administrators
// and SYSTEM change anything in it: owned by one of them, its access list protected from
// inheritance, and every entry that grants more than reading for one of them.
bool IsProtectedFolder(const Advapi &api, const char *path)
{
    DWORD buffer[512];
    DWORD needed = 0;
    PSECURITY_DESCRIPTOR security = buffer;
    if (!api.GetFileSecurityA(path, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              security, sizeof buffer, &needed))
        return false;
    SECURITY_DESCRIPTOR_CONTROL control;
    DWORD revision;
    PSID owner = NULL;
    BOOL present = FALSE;
    BOOL defaulted;
    PACL list = NULL;
    if (!api.GetSecurityDescriptorControl(security, &control, &revision) ||
        !(control & SE_DACL_PROTECTED) ||
        !api.GetSecurityDescriptorOwner(security, &owner, &defaulted) || owner == NULL ||
        !IsAdministratorsOrSystem(api, owner) ||
        !api.GetSecurityDescriptorDacl(security, &present, &list, &defaulted) || !present ||
        list == NULL)
        return false;
    const ACCESS_MASK kReading =
        FILE_GENERIC_READ | FILE_GENERIC_EXECUTE | GENERIC_READ | GENERIC_EXECUTE;
    for (DWORD i = 0; i < list->AceCount; ++i) {
        void *entry;
        if (!api.GetAce(list, i, &entry))
            return false;
        const ACE_HEADER *header = static_cast<const ACE_HEADER *>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE)
            continue;
        // Any other kind of entry (object, callback) might grant something: not here.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            return false;
        ACCESS_ALLOWED_ACE *allowed = static_cast<ACCESS_ALLOWED_ACE *>(entry);
        if ((allowed->Mask & ~kReading) != 0 &&
            !IsAdministratorsOrSystem(api, reinterpret_cast<PSID>(&allowed->SidStart)))
            return false;
    }
    return true;
}

// A new folder at `path` with `security`, checked after it was made; never one that existed.
// 0, with the folder's error in the last error, when it cannot be made; a folder made that
// does not check out is removed again.
int MakeProtectedFolder(const Advapi &api, const char *path, PSECURITY_DESCRIPTOR security)
{
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security, FALSE};
    if (!CreateDirectoryA(path, &attributes))
        return 0;
    if (IsProtectedFolder(api, path))
        return 1;
    RemoveDirectoryA(path);
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
}

// A folder with a random name under the system's Temp folder (%SystemRoot%\Temp, not the
// user's), with its staging directory inside, both protected. The shared Windows folder: on a
// Remote Desktop server GetWindowsDirectoryA may answer a per-user one to a program that is not
// linked as aware of Terminal Services.
int MakeRoom(const Advapi &api, HCRYPTPROV provider, PSECURITY_DESCRIPTOR security, char *room,
             char *roomStaging)
{
    char windows[MAX_PATH];
    char temp[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !JoinPath(temp, MAX_PATH, windows, "Temp"))
        return 0;
    for (int tries = 0; tries < kNameTries; ++tries) {
        BYTE random[8];
        if (!api.CryptGenRandom(provider, sizeof random, random))
            return 0;
        char name[4 + 2 * sizeof random];
        lstrcpyA(name, "FG");
        for (size_t i = 0; i < sizeof random; ++i)
            wsprintfA(name + 2 + 2 * i, "%02X", random[i]);
        if (!JoinPath(room, MAX_PATH, temp, name))
            return 0;
        if (MakeProtectedFolder(api, room, security)) {
            if (FormStagingDirectory(roomStaging, MAX_PATH, room) &&
                MakeProtectedFolder(api, roomStaging, security))
                return 1;
            RemoveDirectoryA(room);
            return 0;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return 0;
    }
    return 0;
}

// Copies `name` from `fromDir` into `toDir` (a new file there, which takes the folder's access
// list), opens the copy again for reading alone, with others allowed to read but not to write or
// delete it, and checks the bytes read through that handle against `sealed`. The handle, in
// `held`, keeps the copy as checked until it is closed. A copy or a reopening that a scanner's
// momentary hold refuses is tried again for a while, as staging's copies are.
CopyOutcome CopySealedFile(const Advapi &api, HCRYPTPROV provider, const char *fromDir,
                           const char *toDir, const SealRow &row, HANDLE *held)
{
    char from[MAX_PATH];
    char to[MAX_PATH];
    if (!JoinPath(from, MAX_PATH, fromDir, row.name) || !JoinPath(to, MAX_PATH, toDir, row.name))
        return kFailed;
    DWORD started = GetTickCount();
    while (!CopyFileA(from, to, TRUE)) {
        const DWORD error = GetLastError();
        if (!PauseAfterMomentaryHold(error, started))
            return error == ERROR_FILE_NOT_FOUND ? kChanged : kFailed;
    }
    started = GetTickCount();
    while ((*held = CreateFileA(to, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL)) ==
           INVALID_HANDLE_VALUE) {
        if (!PauseAfterMomentaryHold(GetLastError(), started))
            return kFailed;
    }
    BYTE hash[SEAL_HASH_SIZE];
    if (!HashOpenFile(api, provider, *held, hash))
        return kFailed;
    return memcmp(hash, row.hash, sizeof hash) == 0 ? kCopied : kChanged;
}

bool IsSetMember(const char *name)
{
    for (size_t i = 0; i < kInstallSetSize; ++i) {
        if (strcmp(kInstallSet[i].name, name) == 0)
            return true;
    }
    return false;
}

// Every file the seal names, in the layout of the medium: the library beside the staging
// directory, the members of the install set in it. A name that is neither counts as a change.
CopyOutcome CopySealedSet(const Advapi &api, HCRYPTPROV provider, const char *ownFolder,
                          const char *stagingDir, const char *room, const char *roomStaging,
                          HANDLE *held, size_t *heldCount)
{
    size_t rows;
    const SealRow *row = SealRows(&rows);
    for (size_t i = 0; i < rows; ++i, ++row) {
        const bool library = strcmp(row->name, kLibraryName) == 0;
        if (!library && !IsSetMember(row->name))
            return kChanged;
        HANDLE handle = INVALID_HANDLE_VALUE;
        CopyOutcome outcome =
            library ? CopySealedFile(api, provider, ownFolder, room, *row, &handle)
                    : CopySealedFile(api, provider, stagingDir, roomStaging, *row, &handle);
        if (handle != INVALID_HANDLE_VALUE)
            held[(*heldCount)++] = handle;
        if (outcome != kCopied)
            return outcome;
    }
    return kCopied;
}

// Removes the folder and everything in it; a directory link inside is removed, never entered.
void RemoveTree(const char *path)
{
    char pattern[MAX_PATH];
    WIN32_FIND_DATAA found;
    HANDLE search = JoinPath(pattern, MAX_PATH, path, "*") ? FindFirstFileA(pattern, &found)
                                                           : INVALID_HANDLE_VALUE;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            char inside[MAX_PATH];
            if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0 ||
                !JoinPath(inside, MAX_PATH, path, found.cFileName))
                continue;
            const DWORD attributes = found.dwFileAttributes;
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoveTree(inside);
            } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveDirectoryA(inside);
            } else {
                SetFileAttributesA(inside, FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(inside);
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path);
}

void ShowLaunchFailed()
{
    char text[sizeof LAUNCH_FAILED_FORMAT + sizeof kSetupCommand];
    wsprintfA(text, LAUNCH_FAILED_FORMAT, kSetupCommand);
    ShowSetupError(text);
}

// Makes the clean room, copies and checks the sealed files, runs the engine there and waits
// for it, then removes the room.
void RunInCleanRoom(const Advapi &api, const char *ownFolder, const char *stagingDir)
{
    HCRYPTPROV provider;
    if (!api.CryptAcquireContextA(&provider, NULL, NULL, PROV_RSA_AES,
                                  CRYPT_VERIFYCONTEXT | CRYPT_SILENT)) {
        ShowLaunchFailed();
        return;
    }
    PSECURITY_DESCRIPTOR security = NULL;
    char room[MAX_PATH];
    char roomStaging[MAX_PATH];
    HANDLE held[SEAL_ROWS];
    size_t heldCount = 0;
    const bool made = api.ConvertStringSecurityDescriptorToSecurityDescriptorA(
                          kRoomSecurity, kSddlRevision, &security, NULL) &&
                      MakeRoom(api, provider, security, room, roomStaging);
    const CopyOutcome outcome = made ? CopySealedSet(api, provider, ownFolder, stagingDir, room,
                                                     roomStaging, held, &heldCount)
                                     : kFailed;
    if (outcome == kChanged)
        ShowSetupError(MEDIA_CHANGED_TEXT);
    else if (outcome == kFailed || _chdir(room) != 0)
        ShowLaunchFailed();
    else
        LaunchSetup(room, roomStaging, false); // shows its own box when the engine cannot start
    for (size_t i = 0; i < heldCount; ++i)
        CloseHandle(held[i]);
    if (made) {
        // A folder that is current cannot be removed.
        char system[MAX_PATH];
        if (GetSystemDirectoryA(system, MAX_PATH) != 0)
            SetCurrentDirectoryA(system);
        RemoveTree(room);
    }
    if (security != NULL)
        LocalFree(security);
    api.CryptReleaseContext(provider, 0);
}

} // namespace

int FormElevatedStart(const char *stagingDir, char *program, char *parameters, size_t size)
{
    char ownFolder[MAX_PATH];
    if (!ReadOwnPaths(program, ownFolder) || !IsOwnStaging(ownFolder, stagingDir))
        return 0;
    char reachable[MAX_PATH];
    parameters[0] = '\0';
    return AppendText(parameters, size, kElevatedSwitch) && AppendText(parameters, size, " \"") &&
           AppendText(parameters, size, ReachablePath(stagingDir, reachable, sizeof reachable)) &&
           AppendText(parameters, size, "\"");
}

int RunElevatedStart(const char *commandLine)
{
    char stagingDir[MAX_PATH];
    char program[MAX_PATH];
    char ownFolder[MAX_PATH];
    if (!ReadSwitch(commandLine, stagingDir) || !IsSealed() || !ReadOwnPaths(program, ownFolder) ||
        !IsOwnStaging(ownFolder, stagingDir))
        return 0;
    Advapi api;
    if (!LoadAdvapi(&api))
        return 0;
    const bool elevated = IsElevated(api);
    if (elevated)
        RunInCleanRoom(api, ownFolder, stagingDir);
    FreeAdvapi(&api);
    return elevated ? 1 : 0;
}

// The current drive and directory and each drive's own "=X:" directory; see drive_places.h.
#include "drive_places.h"

#include <direct.h>

namespace
{

// "=X:", the variable that holds the own directory of the drive `letter` (either case), into
// `name` (4 bytes).
void DriveVariableName(char letter, char *name)
{
    name[0] = '=';
    name[1] = letter;
    name[2] = ':';
    name[3] = '\0';
    CharUpperBuffA(name, 3);
}

} // namespace

void RememberDriveDirectory()
{
    char now[MAX_PATH];
    if (_getcwd(now, MAX_PATH) == NULL || now[0] == '\0' || now[1] != ':')
        return;
    char name[4];
    DriveVariableName(now[0], name);
    SetEnvironmentVariableA(name, now);
}

int ChangeDirectory(const char *path)
{
    if (_chdir(path) != 0)
        return 0;
    RememberDriveDirectory();
    return 1;
}

int SavePlace(SavedPlace *place)
{
    place->drive = _getdrive();
    return _getcwd(place->directory, MAX_PATH) != NULL;
}

void RestorePlace(const SavedPlace *place)
{
    if (place->drive > 0)
        _chdrive(place->drive);
    ChangeDirectory(place->directory);
}

void SaveOtherDriveDirectory(const char *path, const char *current, SavedDriveDirectory *saved)
{
    char currentName[4];
    DriveVariableName(path[0], saved->name);
    DriveVariableName(current[0], currentName);
    saved->noted = path[1] == ':' && saved->name[1] != currentName[1];
    saved->had = 0;
    if (saved->noted) {
        DWORD n = GetEnvironmentVariableA(saved->name, saved->directory, MAX_PATH);
        saved->had = n > 0 && n < MAX_PATH;
    }
}

void RestoreDriveDirectory(const SavedDriveDirectory *saved)
{
    if (saved->noted)
        SetEnvironmentVariableA(saved->name, saved->had ? saved->directory : NULL);
}

// Staging: moves the installation engine's file set from the source directory into
// the staging directory, copying everything first and deleting only after a full copy.
#include "ferrogate.h"
#include "install_set.h"

#include <string.h>

namespace
{

// A missing further cabinet is skipped; every other failed copy ends staging.
bool CopyFailed(MemberGroup group, DWORD result)
{
    if (result == 0)
        return false;
    return !(group == kFurtherCabinet && result == ERROR_FILE_NOT_FOUND);
}

size_t LongestInstallSetName(void)
{
    size_t longest = 0;
    for (size_t i = 0; i < kInstallSetSize; ++i) {
        size_t length = strlen(kInstallSet[i].name);
        if (length > longest)
            longest = length;
    }
    return longest;
}

// CopyFileA refuses to replace a read-only or hidden file, and a copy takes its source's
// read-only flag: a set staged once from read-only media would stop every later staging.
// The target's other attributes stay; a directory in the way fails the copy as before.
void MakeReplaceable(const char *path)
{
    const DWORD kInTheWay = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !(attributes & kInTheWay))
        return;
    attributes &= ~kInTheWay;
    SetFileAttributesA(path, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL);
}

// One file of the set from `fromDir` into `toDir`: 0, or the error that ended the copy. A
// copy that a scanner's momentary hold on either file refuses is tried again for a while.
DWORD CopySetFile(const char *fromDir, const char *toDir, const char *fileName)
{
    char fromPath[MAX_PATH];
    char toPath[MAX_PATH];
    if (!JoinPath(fromPath, MAX_PATH, fromDir, fileName) ||
        !JoinPath(toPath, MAX_PATH, toDir, fileName))
        return ERROR_FILENAME_EXCED_RANGE;
    const DWORD started = GetTickCount();
    for (;;) {
        MakeReplaceable(toPath);
        if (CopyFileA(fromPath, toPath, FALSE))
            return 0;
        const DWORD error = GetLastError();
        if (!PauseAfterMomentaryHold(error, started))
            return error;
    }
}

} // namespace

int FormStagingDirectory(char *buffer, size_t size, const char *sourceDir)
{
    return JoinRelative(buffer, size, sourceDir, kStagingName);
}

// The longest path that staging forms is the staging directory, a backslash and the
// longest install-set name.
int StagingPathsFit(const char *stagingDir)
{
    return PathFits(strlen(stagingDir) + 1 + LongestInstallSetName());
}

int StageInstallSet(const char *sourceDir, const char *stagingDir)
{
    // The outcome is not examined: an existing directory is reused as it is, and
    // one that cannot be created makes the first copy fail with its own message.
    CreateDirectoryA(stagingDir, NULL);

    for (size_t i = 0; i < kInstallSetSize; ++i) {
        const SetMember &member = kInstallSet[i];
        if (CopyFailed(member.group, CopySetFile(sourceDir, stagingDir, member.name))) {
            ShowCopyError(member.name);
            return 0;
        }
    }

    // Only a complete copy turns into a move; a file that cannot be deleted stays.
    for (size_t i = 0; i < kInstallSetSize; ++i) {
        char sourcePath[MAX_PATH];
        if (JoinPath(sourcePath, MAX_PATH, sourceDir, kInstallSet[i].name))
            DeleteFileA(sourcePath);
    }
    return 1;
}

void RestoreInstallSet(const char *sourceDir, const char *stagingDir)
{
    for (size_t i = 0; i < kInstallSetSize; ++i) {
        char stagedPath[MAX_PATH];
        char sourcePath[MAX_PATH];
        // Never over a file that is there: an original whose deletion failed, or one put back
        // meanwhile, is the one to keep. A copy that fails (a cabinet never staged) is passed over.
        if (JoinPath(stagedPath, MAX_PATH, stagingDir, kInstallSet[i].name) &&
            JoinPath(sourcePath, MAX_PATH, sourceDir, kInstallSet[i].name))
            CopyFileA(stagedPath, sourcePath, TRUE);
    }
}

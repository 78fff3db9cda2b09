// Test support: the test drives of the prefix, directory links and the network share.
//
// The prefix (tests/harness/wine-prefix) maps:
//   K:  the build's bin folder, where every binary of the kit and the tests lies (CD-ROM type)
//   D: E: F:  empty fixed test drives;  G: a CD-ROM drive;  H: a network drive
// Tests create their fixtures at run time and remove them again.
#ifndef FERROTEST_DRIVES_H
#define FERROTEST_DRIVES_H

#include "files.h"

#include <string>

namespace ferrotest
{

// Removes everything on a test drive ('D', 'E', 'F', 'G', 'H'), leaving its root.
void ClearDrive(char letter);

// Makes `link` a directory link to `target` (both Windows paths on mapped drives). Wine 8's
// CreateSymbolicLinkA reports success and creates nothing, so the link is a Unix symbolic
// link, made by the Unix `ln` that Wine starts from a \\?\unix\ path; Wine lists it with
// FILE_ATTRIBUTE_REPARSE_POINT and follows it as Windows follows a junction.
bool MakeDirectoryLink(const std::string &link, const std::string &target);
// Removes such a link and nothing else. Wine's DeleteFileA refuses it, and RemoveDirectoryA
// follows it: it would remove an empty target. RemoveTree must not meet such a link.
bool RemoveDirectoryLink(const std::string &link);

// A folder on the network share \\ferro\share, removed when the object goes out of
// scope. Wine serves \\server\share from dosdevices\unc\server\share in the prefix,
// which this creates; path() is empty where that cannot be done (not under Wine).
class NetworkFolder : public TempDir
{
  public:
    explicit NetworkFolder(const std::string &name);
};

} // namespace ferrotest

#endif

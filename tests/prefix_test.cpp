// Checks of the test prefix itself (tests/harness/wine-prefix).
#include "ferrotest.h"
#include <gtest/gtest.h>

// The private prefix maps exactly the drives the tests rely on, and no Linux root.
TEST(Prefix, Drives)
{
    EXPECT_TRUE(ferrotest::FileExists(ferrotest::KitFile("Ferropick.exe")));
    EXPECT_EQ(GetDriveTypeA("D:\\"), (UINT)DRIVE_FIXED);
    EXPECT_EQ(GetDriveTypeA("G:\\"), (UINT)DRIVE_CDROM);
    EXPECT_EQ(GetDriveTypeA("H:\\"), (UINT)DRIVE_REMOTE);
    EXPECT_EQ(GetDriveTypeA("K:\\"), (UINT)DRIVE_CDROM);
    EXPECT_EQ(GetDriveTypeA("Z:\\"), (UINT)DRIVE_NO_ROOT_DIR);
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    EXPECT_STREQ(cwd, "C:\\");
}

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

// Windows' own fonts are in the prefix: caption buttons are drawn with Marlett, dialogs are
// measured with Tahoma (behind MS Shell Dlg), and MS Sans Serif is the classic dialog face.
// Without them Wine falls back to a Linux font: letters in the close box, other dialog sizes.
TEST(Prefix, WindowsFonts)
{
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    for (const char *face : {"Marlett", "Tahoma", "MS Sans Serif"}) {
        HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                 DEFAULT_PITCH, face);
        HGDIOBJ old = SelectObject(dc, font);
        char got[LF_FACESIZE] = "";
        GetTextFaceA(dc, LF_FACESIZE, got);
        EXPECT_STREQ(got, face);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    EXPECT_STREQ(metrics.lfCaptionFont.lfFaceName, "Tahoma");
    ReleaseDC(nullptr, dc);
}

// The desktop user: whose VirtualStore copies DoUpdate reads where setup runs as another user.
// Wine has one user: a user at the desktop other than the caller is made through the seams of
// desktop_user_seam.h, with that user's profile folder in the registry's profile list.
#include "desktop_user_seam.h"
#include "migrate_fixture.h"

#include <string>

namespace
{

// Where setup runs as another user than the one at the desktop (an administrator's name given
// to a standard user's consent prompt), the desktop user's VirtualStore copies hold the current
// settings: each earlier file is read from there, else from the Windows directory, and never
// from the caller's VirtualStore, which holds the administrator's. The seams of
// desktop_user_seam.h say who is at the desktop; that user's profile folder is a profile-list
// entry made here. Where no other user can be told for sure, the caller's copies are read as
// before.
class MigrationDesktopUser : public MigrationTest
{
  protected:
    static void SetUpTestSuite() { desktop::InstallSeams(); }
    void SetUp() override
    {
        MigrationTest::SetUp();
        ASSERT_TRUE(desktop::Installed());
        // Starting index 2: PATHS comes from TW300.INI, portnet.dll from the first of TW300.INI
        // and TW200.INI that has it, Data Sets from TARNWL.INI.
        PutEarlier("TW300.INI", kStartTwo + "[PATHS]\nP=win\n");
        PutEarlier("TW200.INI", std::string("[portnet.dll]\nN=win\n"));
        PutEarlier("TARNWL.INI", std::string("[Data Sets]\nZ=win\n"));
        PutInVirtualStore("TW300.INI", kStartTwo + "[PATHS]\nP=caller\n");
        PutInVirtualStore("TW200.INI", std::string("[portnet.dll]\nN=caller\n"));
    }
    void TearDown() override
    {
        desktop::Use(desktop::Desktop::Real);
        MigrationTest::TearDown();
    }
    // The desktop user's copy of `name` below the profile folder `profile`.
    static std::string DesktopCopy(const TempDir &profile, const char *name)
    {
        return desktop::StoreFile(profile / "AppData\\Local", name);
    }
    const std::string asCaller_ =
        "[PATHS]\nP=caller\n[portnet.dll]\nN=caller\n[Data Sets]\nZ=win\n";
    const std::string asWindows_ = "[PATHS]\nP=win\n[portnet.dll]\nN=win\n[Data Sets]\nZ=win\n";
};

TEST_F(MigrationDesktopUser, EachFileFromTheDesktopUserElseWindows)
{
    TempDir profile("deskprofile");
    desktop::OtherProfile entry(desktop::FromSystemDrive(profile.path()));
    ASSERT_TRUE(entry.ok());
    const std::string desk300 = DesktopCopy(profile, "TW300.INI");
    // A folder of that name is passed over; making it also makes the VirtualStore's folders.
    ASSERT_TRUE(ferrotest::MakeDirs(DesktopCopy(profile, "TARNWL.INI")));
    PutFile(desk300, kStartTwo + "[PATHS]\nP=desk\n");

    // TW200.INI: none for the desktop user, so the Windows directory's, never the caller's.
    const std::string asDesktop = "[PATHS]\nP=desk\n[portnet.dll]\nN=win\n[Data Sets]\nZ=win\n";
    const struct {
        const char *what;
        desktop::Desktop desktop;
        const std::string *expected;
    } rows[] = {
        {"another user at the desktop", desktop::Desktop::Another, &asDesktop},
        {"no shell window", desktop::Desktop::NoShell, &asCaller_},
        {"no process list", desktop::Desktop::NoList, &asCaller_},
        {"a list without the shell's user", desktop::Desktop::NoUser, &asCaller_},
        {"the shell in another session", desktop::Desktop::OtherSession, &asCaller_},
        {"the caller at the desktop", desktop::Desktop::Same, &asCaller_},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        TempDir root("migrate");
        desktop::Use(row.desktop);
        EXPECT_EQ(DoUpdate(root.path().c_str()), 0);
        EXPECT_EQ(FileText(root / "TW300.INI"), std::optional<std::string>(*row.expected));
        // Found once for the call's three files.
        EXPECT_EQ(desktop::g_shellAsked, 1);
        EXPECT_EQ(desktop::g_unfreed, 0) << "process list not freed";
        EXPECT_EQ(FileText(desk300), std::optional<std::string>(kStartTwo + "[PATHS]\nP=desk\n"));
    }
}

// A link below the desktop user's profile folder is not followed: the Windows directory's files
// are read, and still not the caller's.
TEST_F(MigrationDesktopUser, LinkBelowTheDesktopUsersFolderIsNotFollowed)
{
    TempDir profile("deskprofile");
    TempDir elsewhere("elsewhere");
    desktop::OtherProfile entry(desktop::FromSystemDrive(profile.path()));
    ASSERT_TRUE(entry.ok());
    ASSERT_TRUE(desktop::PutCopy(DesktopCopy(elsewhere, "TW300.INI"),
                                 Crlf(kStartTwo + "[PATHS]\nP=desk\n")));
    ASSERT_TRUE(
        desktop::PutCopy(DesktopCopy(elsewhere, "TW200.INI"), Crlf("[portnet.dll]\nN=desk\n")));
    ASSERT_TRUE(ferrotest::MakeDirs(profile / "AppData\\Local"));
    const std::string link = profile / "AppData\\Local\\VirtualStore";
    ASSERT_TRUE(ferrotest::MakeDirectoryLink(link, elsewhere / "AppData\\Local\\VirtualStore"));
    TempDir root("migrate");
    desktop::Use(desktop::Desktop::Another);
    EXPECT_EQ(DoUpdate(root.path().c_str()), 0);
    EXPECT_EQ(FileText(root / "TW300.INI"), std::optional<std::string>(asWindows_));
    EXPECT_TRUE(ferrotest::RemoveDirectoryLink(link));
}

} // namespace

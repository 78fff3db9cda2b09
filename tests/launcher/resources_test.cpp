// Ferrogate.exe's resources, read from the program file as data: the setup dialog as the
// system lays it out, its icons and picture. Its headers, imports and version information are
// checked with the other binaries of the kit (kit_binaries_test.cpp).
#include "resource.h"
#include "ferrotest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string GateExe()
{
    return ferrotest::KitFile("Ferrogate.exe");
}

struct DataModule {
    HMODULE module;
    DataModule() : module(LoadLibraryExA(GateExe().c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~DataModule()
    {
        if (module)
            FreeLibrary(module);
    }
};

// A resource's bytes in U.S. English.
std::string Resource(HMODULE module, LPCSTR type, int id)
{
    HRSRC found = FindResourceExA(module, type, MAKEINTRESOURCEA(id),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (!found)
        return std::string();
    HGLOBAL loaded = LoadResource(module, found);
    return std::string(static_cast<const char *>(LockResource(loaded)),
                       SizeofResource(module, found));
}

// The size in pixels of a bitmap or an icon; 0 by 0 for none.
SIZE ImageSize(HANDLE image, UINT type)
{
    SIZE size = {0, 0};
    BITMAP bits;
    if (type == IMAGE_BITMAP) {
        if (GetObjectA(image, sizeof bits, &bits))
            size = {bits.bmWidth, bits.bmHeight};
        return size;
    }
    ICONINFO icon;
    if (!GetIconInfo(static_cast<HICON>(image), &icon))
        return size;
    // Without colour bits the mask holds the AND and the XOR mask, one above the other.
    if (GetObjectA(icon.hbmColor ? icon.hbmColor : icon.hbmMask, sizeof bits, &bits))
        size = {bits.bmWidth, icon.hbmColor ? bits.bmHeight : bits.bmHeight / 2};
    DeleteObject(icon.hbmColor);
    DeleteObject(icon.hbmMask);
    return size;
}

INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

struct Control {
    const char *className;
    int id;
    const char *text; // NULL: an image, whose window text is not a caption
    DWORD style;
    int x, y, w, h;
    int image;      // the id of the image an image static shows, else 0
    UINT imageType; // IMAGE_BITMAP or IMAGE_ICON
};

struct DialogTemplate {
    const char *name;
    int id;
    int width, height; // of the client area, in dialog units
    const char *caption;
    DWORD style;
    bool appWindow;                // WS_EX_APPWINDOW: a taskbar button of its own
    std::vector<Control> controls; // in tab order
};

const DWORD kChild = WS_CHILD | WS_VISIBLE;
const char kSetupCaption[] = "Setup Tarnwell32 - Data Server";

const DialogTemplate kDialogs[] = {
    {"setup dialog",
     IDD_SETUP,
     292,
     192,
     kSetupCaption,
     WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
     true,
     {
         {"Button", IDC_MAKE_DISKS, "&Make Disks", kChild | WS_TABSTOP | BS_PUSHBUTTON, 107, 171,
          50, 14, 0, 0},
         {"Button", IDOK, "&Install", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 171, 171, 50, 14, 0,
          0},
         {"Button", IDCANCEL, "Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 235, 171, 50, 14, 0,
          0},
         {"Static", IDC_STATIC, NULL, kChild | SS_BITMAP | SS_SUNKEN, 7, 7, 80, 148,
          IDB_SETUP_PICTURE, IMAGE_BITMAP},
         {"Static", IDC_STATIC, "", kChild | SS_GRAYFRAME | SS_SUNKEN, 60, 161, 225, 1, 0, 0},
         {"Static", IDC_STATIC, NULL, kChild | SS_ICON | SS_REALSIZEIMAGE, 8, 157, 20, 20,
          IDI_FAMILY_LOGO, IMAGE_ICON},
     }},
    // The owner of the consent prompt while the shell starts the engine: hidden until the code
    // shows it, and no close box.
    {"starting window",
     IDD_STARTING,
     160,
     40,
     kSetupCaption,
     WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_CENTER,
     true,
     {
         {"Static", IDC_STARTING_TEXT, "Starting setup...", kChild | SS_LEFT, 10, 15, 140, 10, 0,
          0},
     }},
};

void PrintTo(const DialogTemplate &dialog, std::ostream *os)
{
    *os << dialog.name;
}

class LauncherDialogs : public ::testing::TestWithParam<DialogTemplate>
{
};

} // namespace

// Each dialog made from the program's template: its caption and styles, its controls in tab
// order, each of the class, id, style and text given, where its dialog units say in the
// template's font. The image statics show the images named; their sizes follow those images,
// so only their positions are compared. (The running program's dialog: LauncherDialog in
// launcher_test.)
TEST_P(LauncherDialogs, ControlsAndLayout)
{
    const DialogTemplate &expected = GetParam();
    DataModule data;
    ASSERT_TRUE(data.module != NULL);
    EXPECT_FALSE(Resource(data.module, RT_DIALOG, expected.id).empty()) << "no U.S. English dialog";
    HWND dialog =
        CreateDialogParamA(data.module, MAKEINTRESOURCEA(expected.id), NULL, QuietDialog, 0);
    ASSERT_TRUE(dialog != NULL);
    char caption[64] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, expected.caption);
    // The system adds WS_CLIPSIBLINGS and DS_3DLOOK to the template's style.
    EXPECT_EQ((DWORD)GetWindowLongA(dialog, GWL_STYLE) & ~(WS_CLIPSIBLINGS | DS_3DLOOK),
              expected.style);
    EXPECT_EQ((GetWindowLongA(dialog, GWL_EXSTYLE) & WS_EX_APPWINDOW) != 0, expected.appWindow);
    RECT client;
    GetClientRect(dialog, &client);
    RECT size = {0, 0, expected.width, expected.height};
    MapDialogRect(dialog, &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);

    LOGFONTA font = {};
    HFONT used = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    ASSERT_EQ(GetObjectA(used, sizeof font, &font), (int)sizeof font);
    HDC screen = GetDC(NULL);
    EXPECT_EQ(font.lfHeight, -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72)) << "8 points";
    ReleaseDC(NULL, screen);
    EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");
    EXPECT_LE(font.lfWeight, FW_NORMAL);
    EXPECT_FALSE(font.lfItalic);
    EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);

    HWND child = GetWindow(dialog, GW_CHILD);
    for (const Control &control : expected.controls) {
        SCOPED_TRACE(std::to_string(control.x) + "," + std::to_string(control.y));
        ASSERT_TRUE(child != NULL);
        char className[64] = "";
        GetClassNameA(child, className, sizeof className);
        EXPECT_STREQ(className, control.className);
        EXPECT_EQ(GetDlgCtrlID(child), control.id);
        EXPECT_EQ((DWORD)GetWindowLongA(child, GWL_STYLE), control.style);
        // The system adds these two; the template gives no extended style of its own.
        EXPECT_EQ((DWORD)GetWindowLongA(child, GWL_EXSTYLE) &
                      ~(DWORD)(WS_EX_NOPARENTNOTIFY | WS_EX_STATICEDGE),
                  0u);
        EXPECT_TRUE(IsWindowEnabled(child));
        if (control.text) {
            char text[64] = "";
            GetWindowTextA(child, text, sizeof text);
            EXPECT_STREQ(text, control.text);
        }
        // The system converts position and size each on its own, as MapDialogRect does
        // with each field.
        RECT want = {control.x, control.y, control.w, control.h};
        MapDialogRect(dialog, &want);
        RECT got;
        GetWindowRect(child, &got);
        MapWindowPoints(NULL, dialog, reinterpret_cast<POINT *>(&got), 2);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        if (control.image == 0) {
            EXPECT_EQ(got.right - got.left, want.right);
            EXPECT_EQ(got.bottom - got.top, want.bottom);
        } else {
            // The module's images differ in size, so the size tells which one is shown.
            HANDLE shown =
                reinterpret_cast<HANDLE>(SendMessageA(child, STM_GETIMAGE, control.imageType, 0));
            HANDLE named = LoadImageA(data.module, MAKEINTRESOURCEA(control.image),
                                      control.imageType, 0, 0, 0);
            ASSERT_TRUE(shown != NULL);
            ASSERT_TRUE(named != NULL);
            SIZE shownSize = ImageSize(shown, control.imageType);
            SIZE namedSize = ImageSize(named, control.imageType);
            EXPECT_EQ(shownSize.cx, namedSize.cx);
            EXPECT_EQ(shownSize.cy, namedSize.cy);
            if (control.imageType == IMAGE_BITMAP)
                DeleteObject(named);
            else
                DestroyIcon(static_cast<HICON>(named));
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_TRUE(child == NULL) << "more controls than " << expected.controls.size();
    DestroyWindow(dialog);
}

INSTANTIATE_TEST_SUITE_P(LauncherResources, LauncherDialogs, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogTemplate> &info) {
                             return info.param.id == IDD_SETUP ? std::string("Setup")
                                                               : std::string("Starting");
                         });

namespace
{

#pragma pack(push, 2)
struct GroupEntry {
    BYTE width, height, colourCount, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

std::vector<GroupEntry> IconGroup(HMODULE module, int id)
{
    std::string bytes = Resource(module, RT_GROUP_ICON, id);
    std::vector<GroupEntry> entries;
    if (bytes.size() < 6)
        return entries;
    WORD count;
    memcpy(&count, bytes.data() + 4, 2);
    for (WORD i = 0; i < count && 6 + (i + 1) * sizeof(GroupEntry) <= bytes.size(); ++i) {
        GroupEntry entry;
        memcpy(&entry, bytes.data() + 6 + i * sizeof(GroupEntry), sizeof entry);
        entries.push_back(entry);
    }
    return entries;
}

BITMAPINFOHEADER Header(const std::string &bytes)
{
    BITMAPINFOHEADER header = {};
    if (bytes.size() >= sizeof header)
        memcpy(&header, bytes.data(), sizeof header);
    return header;
}

BOOL CALLBACK CollectNames(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    reinterpret_cast<std::vector<ULONG_PTR> *>(param)->push_back(
        IS_INTRESOURCE(name) ? (ULONG_PTR)name : 0);
    return TRUE;
}

} // namespace

// The program holds the dialogs of the table above and no other.
TEST(LauncherResources, DialogTemplates)
{
    DataModule data;
    ASSERT_TRUE(data.module != NULL);
    std::vector<ULONG_PTR> dialogs;
    EnumResourceNamesA(data.module, RT_DIALOG, CollectNames, (LONG_PTR)&dialogs);
    std::vector<ULONG_PTR> table;
    for (const DialogTemplate &dialog : kDialogs)
        table.push_back(dialog.id);
    EXPECT_EQ(dialogs, table);
}

TEST(LauncherResources, IconsAndSetupPicture)
{
    DataModule data;
    ASSERT_TRUE(data.module != NULL);

    // The application icon is the lowest-numbered group, so it is also the file's icon.
    std::vector<ULONG_PTR> groups;
    EnumResourceNamesA(data.module, RT_GROUP_ICON, CollectNames, (LONG_PTR)&groups);
    EXPECT_EQ(groups, (std::vector<ULONG_PTR>{IDI_FERROGATE, IDI_FAMILY_LOGO}));

    struct Image {
        int group;
        int width, height, bits, colourCount;
    };
    const Image images[] = {{IDI_FERROGATE, 32, 32, 4, 16},
                            {IDI_FERROGATE, 16, 16, 4, 16},
                            {IDI_FAMILY_LOGO, 74, 12, 8, 0}};
    std::vector<GroupEntry> app = IconGroup(data.module, IDI_FERROGATE);
    std::vector<GroupEntry> logo = IconGroup(data.module, IDI_FAMILY_LOGO);
    ASSERT_EQ(app.size(), 2u);
    ASSERT_EQ(logo.size(), 1u);
    const GroupEntry *entries[] = {&app[0], &app[1], &logo[0]};
    for (int i = 0; i < 3; ++i) {
        const Image &want = images[i];
        const GroupEntry &got = *entries[i];
        SCOPED_TRACE("icon " + std::to_string(want.group) + " " + std::to_string(want.width));
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.bitCount, want.bits);
        EXPECT_EQ(got.colourCount, want.colourCount);
        BITMAPINFOHEADER header = Header(Resource(data.module, RT_ICON, got.id));
        EXPECT_EQ(header.biWidth, want.width);
        EXPECT_EQ(header.biHeight, 2 * want.height); // colour bits and mask
        EXPECT_EQ(header.biBitCount, want.bits);
    }

    BITMAPINFOHEADER picture = Header(Resource(data.module, RT_BITMAP, IDB_SETUP_PICTURE));
    EXPECT_EQ(picture.biWidth, 118);
    EXPECT_EQ(picture.biHeight, 238);
    EXPECT_EQ(picture.biBitCount, 4);
}

// Ferrogate.exe's resources, read from the program file as data. Its headers, imports and
// version information are checked with the other binaries of the kit (kit_binaries_test.cpp).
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

// Reads a dialog template field by field.
struct TemplateReader {
    const std::string &bytes;
    size_t at;

    WORD Word()
    {
        WORD value = 0;
        if (at + 2 <= bytes.size())
            memcpy(&value, bytes.data() + at, 2);
        at += 2;
        return value;
    }
    DWORD Dword()
    {
        DWORD low = Word();
        return low | (DWORD)Word() << 16;
    }
    short Short() { return (short)Word(); }
    // A string or ordinal field: an ordinal reads as "#<number>".
    std::string Text()
    {
        WORD first = Word();
        if (first == 0xFFFF)
            return "#" + std::to_string(Word());
        std::string text;
        for (WORD c = first; c != 0; c = Word())
            text += (char)c;
        return text;
    }
    void AlignDword() { at = (at + 3) & ~(size_t)3; }
};

struct Item {
    DWORD helpId, exStyle, style;
    short x, y, cx, cy;
    DWORD id;
    std::string className, text;
};

} // namespace

TEST(LauncherResources, SetupDialogTemplate)
{
    DataModule data;
    ASSERT_TRUE(data.module != NULL);
    std::string bytes = Resource(data.module, RT_DIALOG, IDD_SETUP);
    ASSERT_FALSE(bytes.empty()) << "no U.S. English dialog 102";
    TemplateReader in = {bytes, 0};
    EXPECT_EQ(in.Word(), 1); // DLGTEMPLATEEX version
    EXPECT_EQ(in.Word(), 0xFFFF);
    EXPECT_EQ(in.Dword(), 0u); // help id
    EXPECT_EQ(in.Dword(), (DWORD)WS_EX_APPWINDOW);
    EXPECT_EQ(in.Dword(), (DWORD)(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                  DS_SETFONT | DS_CENTER));
    WORD count = in.Word();
    ASSERT_EQ(count, 6);
    EXPECT_EQ(in.Short(), 0);
    EXPECT_EQ(in.Short(), 0);
    EXPECT_EQ(in.Short(), 292);
    EXPECT_EQ(in.Short(), 192);
    EXPECT_EQ(in.Text(), ""); // no menu
    EXPECT_EQ(in.Text(), ""); // the standard dialog class
    EXPECT_EQ(in.Text(), "Setup Tarnwell32 - Data Server");
    EXPECT_EQ(in.Word(), 8);      // points
    EXPECT_EQ(in.Word(), 0);      // weight
    EXPECT_EQ(bytes[in.at++], 0); // not italic
    EXPECT_EQ(bytes[in.at++], 1); // DEFAULT_CHARSET
    EXPECT_EQ(in.Text(), "MS Sans Serif");

    const DWORD kChild = WS_CHILD | WS_VISIBLE;
    const Item expected[] = {
        {0, 0, kChild | WS_TABSTOP | BS_PUSHBUTTON, 107, 171, 50, 14, 3, "#128", "&Make Disks"},
        {0, 0, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 171, 171, 50, 14, IDOK, "#128", "&Install"},
        {0, 0, kChild | WS_TABSTOP | BS_PUSHBUTTON, 235, 171, 50, 14, IDCANCEL, "#128", "Cancel"},
        {0, 0, kChild | SS_BITMAP | SS_SUNKEN, 7, 7, 80, 148, 0xFFFFFFFF, "#130", "#129"},
        {0, 0, kChild | SS_GRAYFRAME | SS_SUNKEN, 60, 161, 225, 1, 0xFFFFFFFF, "#130", ""},
        {0, 0, kChild | SS_ICON | SS_REALSIZEIMAGE, 8, 157, 20, 20, 0xFFFFFFFF, "#130", "#133"},
    };
    for (const Item &want : expected) {
        SCOPED_TRACE(want.text);
        in.AlignDword();
        Item got;
        got.helpId = in.Dword();
        got.exStyle = in.Dword();
        got.style = in.Dword();
        got.x = in.Short();
        got.y = in.Short();
        got.cx = in.Short();
        got.cy = in.Short();
        got.id = in.Dword();
        got.className = in.Text();
        got.text = in.Text();
        WORD extra = in.Word();
        in.at += extra;
        EXPECT_EQ(got.helpId, want.helpId);
        EXPECT_EQ(got.exStyle, want.exStyle);
        EXPECT_EQ(got.style, want.style);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.className, want.className);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(extra, 0);
    }
}

static INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// Laid out by the system, the controls sit where their dialog units say; sizes of the
// image statics follow their images, so only their positions are compared.
TEST(LauncherResources, DialogLayoutInDialogUnits)
{
    DataModule data;
    ASSERT_TRUE(data.module != NULL);
    HWND dialog =
        CreateDialogParamA(data.module, MAKEINTRESOURCEA(IDD_SETUP), NULL, QuietDialog, 0);
    ASSERT_TRUE(dialog != NULL);
    RECT client;
    GetClientRect(dialog, &client);
    RECT size = {0, 0, 292, 192};
    MapDialogRect(dialog, &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);

    struct Place {
        int x, y, w, h;
        bool sizedByImage;
    };
    const Place places[] = {{107, 171, 50, 14, false}, {171, 171, 50, 14, false},
                            {235, 171, 50, 14, false}, {7, 7, 80, 148, true},
                            {60, 161, 225, 1, false},  {8, 157, 20, 20, true}};
    HWND child = GetWindow(dialog, GW_CHILD);
    for (const Place &place : places) {
        SCOPED_TRACE(std::to_string(place.x) + "," + std::to_string(place.y));
        ASSERT_TRUE(child != NULL);
        // The system converts position and size each on its own, as MapDialogRect does
        // with each field.
        RECT want = {place.x, place.y, place.w, place.h};
        MapDialogRect(dialog, &want);
        RECT got;
        GetWindowRect(child, &got);
        MapWindowPoints(NULL, dialog, reinterpret_cast<POINT *>(&got), 2);
        EXPECT_EQ(got.left, want.left);
        EXPECT_EQ(got.top, want.top);
        if (!place.sizedByImage) {
            EXPECT_EQ(got.right - got.left, want.right);
            EXPECT_EQ(got.bottom - got.top, want.bottom);
        }
        child = GetWindow(child, GW_HWNDNEXT);
    }
    DestroyWindow(dialog);
}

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

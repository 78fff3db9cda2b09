// Ferrogate: its pictures and icons at the screen's dots per inch. The program declares itself
// DPI-aware (ferrogate.manifest), so Windows no longer stretches its windows as a blurred bitmap:
// the dialogs' text and controls grow with their font, and the pictures are scaled here by the
// DPI's factor, the setup dialog spread out to match where its font grew by less.
#include "ferrogate.h"
#include "resource.h"

namespace
{

// The DPI the pictures are drawn for.
const int kBaseDpi = 96;

// The height in pixels of the dialogs' font, 8-point MS Sans Serif, at 96 DPI: eight vertical
// dialog units.
const int kBaseFontHeight = 13;

// Where a static control keeps the scaled image it shows, which is freed with the window.
const char kScaledImage[] = "FerrogateScaledImage";

// The screen's DPI as this program sees it (GetDpiForWindow would need Windows 10).
int ScreenDpi()
{
    HDC screen = GetDC(NULL);
    int dpi = screen != NULL ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != NULL)
        ReleaseDC(NULL, screen);
    return dpi > 0 ? dpi : kBaseDpi;
}

// A new 32-bit bitmap of `width` by `height` pixels; NULL where it cannot be made.
HBITMAP NewBitmap(HDC dc, int width, int height)
{
    BITMAPINFO info;
    ZeroMemory(&info, sizeof info);
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = NULL;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
}

// The picture of `width` by `height` pixels in `source` at `dpi`, in a new bitmap; NULL where
// it cannot be made. A whole multiple repeats each pixel, so the pixel art stays as sharp as it
// was drawn; any other factor is resampled with halftone, which averages neighbouring pixels
// instead of doubling some rows and columns and not others.
HBITMAP ScaledBitmap(HDC source, int width, int height, int dpi)
{
    const int scaledWidth = MulDiv(width, dpi, kBaseDpi);
    const int scaledHeight = MulDiv(height, dpi, kBaseDpi);
    HBITMAP scaled = NewBitmap(source, scaledWidth, scaledHeight);
    HDC target = CreateCompatibleDC(source);
    BOOL drawn = FALSE;
    if (scaled != NULL && target != NULL) {
        HGDIOBJ previous = SelectObject(target, scaled);
        SetStretchBltMode(target, dpi % kBaseDpi == 0 ? COLORONCOLOR : HALFTONE);
        // Halftone needs the brush origin set again after the mode.
        SetBrushOrgEx(target, 0, 0, NULL);
        drawn = StretchBlt(target, 0, 0, scaledWidth, scaledHeight, source, 0, 0, width, height,
                           SRCCOPY);
        SelectObject(target, previous);
    }
    if (target != NULL)
        DeleteDC(target);
    if (!drawn && scaled != NULL) {
        DeleteObject(scaled);
        scaled = NULL;
    }
    return scaled;
}

// The static's bitmap at `dpi`; NULL where it cannot be made.
HANDLE ScaledPicture(HBITMAP picture, HDC source, int dpi)
{
    BITMAP size;
    if (picture == NULL || GetObjectA(picture, sizeof size, &size) == 0)
        return NULL;
    HGDIOBJ previous = SelectObject(source, picture);
    HBITMAP scaled = ScaledBitmap(source, size.bmWidth, size.bmHeight, dpi);
    SelectObject(source, previous);
    return scaled;
}

// The static's icon at `dpi`; NULL where it cannot be made. The icon is drawn at its own size
// over the dialog's face colour, then scaled as a picture: its few transparent pixels take the
// colour they were shown on, and the new icon is opaque.
HANDLE ScaledIcon(HICON icon, HDC source, int dpi)
{
    ICONINFO parts;
    if (icon == NULL || !GetIconInfo(icon, &parts))
        return NULL;
    BITMAP size;
    // Without colour bits the mask holds the AND and the XOR mask, one above the other.
    int got =
        GetObjectA(parts.hbmColor != NULL ? parts.hbmColor : parts.hbmMask, sizeof size, &size);
    int width = size.bmWidth;
    int height = parts.hbmColor != NULL ? size.bmHeight : size.bmHeight / 2;
    if (parts.hbmColor != NULL)
        DeleteObject(parts.hbmColor);
    DeleteObject(parts.hbmMask);
    if (got == 0)
        return NULL;

    HBITMAP drawing = NewBitmap(source, width, height);
    if (drawing == NULL)
        return NULL;
    HGDIOBJ previous = SelectObject(source, drawing);
    RECT all = {0, 0, width, height};
    FillRect(source, &all, GetSysColorBrush(COLOR_BTNFACE));
    DrawIconEx(source, 0, 0, icon, width, height, 0, NULL, DI_NORMAL);
    HBITMAP colour = ScaledBitmap(source, width, height, dpi);
    SelectObject(source, previous);
    DeleteObject(drawing);

    HICON scaled = NULL;
    const int scaledWidth = MulDiv(width, dpi, kBaseDpi);
    const int scaledHeight = MulDiv(height, dpi, kBaseDpi);
    // All zeros: every pixel shows the colour bits.
    HBITMAP mask = CreateBitmap(scaledWidth, scaledHeight, 1, 1, NULL);
    if (colour != NULL && mask != NULL) {
        previous = SelectObject(source, mask);
        PatBlt(source, 0, 0, scaledWidth, scaledHeight, BLACKNESS);
        SelectObject(source, previous);
        ICONINFO made = {TRUE, 0, 0, mask, colour};
        scaled = CreateIconIndirect(&made);
    }
    if (mask != NULL)
        DeleteObject(mask);
    if (colour != NULL)
        DeleteObject(colour);
    return scaled;
}

// Where the dialog's font has grown by less than the DPI, spreads the dialog and its controls to
// the DPI's factor, so that they keep their proportions with the pictures. MS Sans Serif is a
// raster font with a few sizes only: above 96 DPI Windows (and Wine) use its file made for 120,
// and at 192 the dialog would grow only about one and a half times while the pictures double.
// The pictures are moved, not resized; the dialog keeps its centre.
void SpreadDialog(HWND dialog, int dpi)
{
    RECT unit = {0, 0, 0, 8};
    MapDialogRect(dialog, &unit);
    const int wanted = MulDiv(kBaseFontHeight, dpi, kBaseDpi);
    if (unit.bottom <= 0 || unit.bottom >= wanted)
        return;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place;
        GetWindowRect(child, &place);
        MapWindowPoints(NULL, dialog, reinterpret_cast<POINT *>(&place), 2);
        const LONG type = GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK;
        const UINT moveOnly = type == SS_BITMAP || type == SS_ICON ? SWP_NOSIZE : 0;
        const int left = MulDiv(place.left, wanted, unit.bottom);
        const int top = MulDiv(place.top, wanted, unit.bottom);
        SetWindowPos(child, NULL, left, top, MulDiv(place.right, wanted, unit.bottom) - left,
                     MulDiv(place.bottom, wanted, unit.bottom) - top,
                     moveOnly | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RECT client;
    GetClientRect(dialog, &client);
    RECT frame = {0, 0, MulDiv(client.right, wanted, unit.bottom),
                  MulDiv(client.bottom, wanted, unit.bottom)};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(dialog, GWL_EXSTYLE)));
    RECT was;
    GetWindowRect(dialog, &was);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(dialog, NULL, (was.left + was.right - width) / 2,
                 (was.top + was.bottom - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The application icon in the size of the two system metrics named.
HICON LauncherIcon(int width, int height)
{
    return static_cast<HICON>(LoadImageA(g_instance, MAKEINTRESOURCEA(IDI_FERROGATE), IMAGE_ICON,
                                         GetSystemMetrics(width), GetSystemMetrics(height), 0));
}

} // namespace

void SetLauncherIcon(HWND window)
{
    // Each in the size the system draws it at, which grows with the DPI, so that neither the
    // caption nor the taskbar stretches an icon. At 96 DPI the one 32-pixel icon serves both
    // as it always did (the caption draws it small), so that its pixels stay as they were.
    HICON big = LauncherIcon(SM_CXICON, SM_CYICON);
    HICON small = ScreenDpi() == kBaseDpi ? big : LauncherIcon(SM_CXSMICON, SM_CYSMICON);
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

void ScaleSetupArt(HWND dialog)
{
    // At 96 DPI the pictures stay exactly as the template gave them.
    const int dpi = ScreenDpi();
    if (dpi == kBaseDpi)
        return;
    HDC screen = GetDC(NULL);
    HDC source = screen != NULL ? CreateCompatibleDC(screen) : NULL;
    if (screen != NULL)
        ReleaseDC(NULL, screen);
    if (source == NULL)
        return;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL;
         child = GetWindow(child, GW_HWNDNEXT)) {
        const LONG type = GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK;
        if (type != SS_BITMAP && type != SS_ICON)
            continue;
        const WPARAM kind = type == SS_BITMAP ? IMAGE_BITMAP : IMAGE_ICON;
        HANDLE image = reinterpret_cast<HANDLE>(SendMessageA(child, STM_GETIMAGE, kind, 0));
        HANDLE scaled = kind == IMAGE_BITMAP
                            ? ScaledPicture(static_cast<HBITMAP>(image), source, dpi)
                            : ScaledIcon(static_cast<HICON>(image), source, dpi);
        if (scaled == NULL)
            continue;
        // The control frees none of the images it is given: it keeps this one until the window
        // goes. It resizes itself to the new image.
        SetPropA(child, kScaledImage, scaled);
        SendMessageA(child, STM_SETIMAGE, kind, reinterpret_cast<LPARAM>(scaled));
        // The picture the control had loaded from the template is no one else's; the logo's icon
        // may be one the system shares, and is left alone.
        if (kind == IMAGE_BITMAP)
            DeleteObject(image);
    }
    DeleteDC(source);
    SpreadDialog(dialog, dpi);
}

void ReleaseLauncherArt(HWND window)
{
    HICON big = reinterpret_cast<HICON>(SendMessageA(window, WM_SETICON, ICON_BIG, 0));
    HICON small = reinterpret_cast<HICON>(SendMessageA(window, WM_SETICON, ICON_SMALL, 0));
    if (big != NULL)
        DestroyIcon(big);
    if (small != NULL && small != big)
        DestroyIcon(small);
    for (HWND child = GetWindow(window, GW_CHILD); child != NULL;
         child = GetWindow(child, GW_HWNDNEXT)) {
        HANDLE scaled = RemovePropA(child, kScaledImage);
        if (scaled == NULL)
            continue;
        const bool icon = (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
        SendMessageA(child, STM_SETIMAGE, icon ? IMAGE_ICON : IMAGE_BITMAP, 0);
        if (icon)
            DestroyIcon(static_cast<HICON>(scaled));
        else
            DeleteObject(scaled);
    }
}

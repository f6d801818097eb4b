// Handles, device contexts, bitmaps, brushes and pens.
#include "GdiObjects.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace gdi {

namespace {

// Creates, finds, selects and deletes the drawing objects behind the handles. A handle is the
// address of an Object, and it counts only while that address is in this table, which Register and
// Unregister keep. DCs are also held in a second set, so that deleting a brush, pen or font can
// reach the DCs still using it. Bitmaps instead remember the one DC they are selected into. Stock
// objects are shared, made on first use and not freed by DeleteObject.
std::unordered_set<Object*>& Table()
{
    static std::unordered_set<Object*> table;
    return table;
}

std::unordered_set<Dc*>& Dcs()
{
    static std::unordered_set<Dc*> dcs;
    return dcs;
}

WindowDCProvider g_windowProvider = nullptr;

constexpr int kStockBrushes = 6;
constexpr int kStockPens = 3;

// Makes an object that lasts as long as the process: the stock flag makes DeleteObject report
// success without freeing it, so pointers kept to it stay good.
template <typename T>
T* MakeStock()
{
    T* object = new T;
    object->stock = true;
    Register(object);
    return object;
}

// Gives the DC a default brush, pen and font, so the first SelectObject has an old object to hand
// back. Memory DCs also get the shared 1 by 1 bitmap; the other kinds have none and draw on their
// target.
Dc* NewDc(Dc::Kind kind)
{
    Dc* dc = new Dc;
    dc->kind = kind;
    dc->brush = StockBrush(WHITE_BRUSH);
    dc->pen = StockPen(BLACK_PEN);
    dc->font = DefaultFont();
    if (kind == Dc::Kind::Memory) {
        dc->bitmap = DefaultBitmap();
    }
    Register(dc);
    Dcs().insert(dc);
    return dc;
}

void FreeDc(Dc* dc)
{
    // Frees the bitmap for selection into another DC or for deletion. The objects selected into
    // the DC are not deleted with it.
    if (dc->bitmap && !dc->bitmap->stock)
        dc->bitmap->selectedInto = nullptr;
    if (dc->target)
        dc->target->Release(dc->drawn);
    Dcs().erase(dc);
    Unregister(dc);
    delete dc;
}

} // namespace

void Register(Object* object)
{
    Table().insert(object);
}

void Unregister(Object* object)
{
    Table().erase(object);
}

Object* Lookup(const void* handle)
{
    if (!handle)
        return nullptr;
    auto& table = Table();
    // The address is only compared, not followed, so a handle that is not in the table gives null
    // instead of a read through a bad pointer.
    auto it = table.find(static_cast<Object*>(const_cast<void*>(handle)));
    return it == table.end() ? nullptr : *it;
}

// All memory DCs start with this one bitmap, which is why selectedInto is not kept for stock
// bitmaps.
Bitmap* DefaultBitmap()
{
    static Bitmap* bitmap = [] {
        Bitmap* b = MakeStock<Bitmap>();
        b->width = 1;
        b->height = 1;
        b->own.assign(1, 0);
        return b;
    }();
    return bitmap;
}

Brush* StockBrush(int which)
{
    static Brush* brushes[kStockBrushes] = {};
    // Null for other numbers is what lets GetStockObject go on to try the pens.
    if (which < 0 || which >= kStockBrushes)
        return nullptr;
    if (!brushes[which]) {
        static const COLORREF colors[kStockBrushes] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                                       RGB(64, 64, 64), RGB(0, 0, 0), 0};
        Brush* b = MakeStock<Brush>();
        b->color = colors[which];
        b->hollow = which == NULL_BRUSH;
        brushes[which] = b;
    }
    return brushes[which];
}

Pen* StockPen(int which)
{
    static Pen* pens[kStockPens] = {};
    // The pens follow the brushes in the stock numbering, so BLACK_PEN, 7, becomes index 1.
    int i = which - WHITE_PEN;
    if (i < 0 || i >= kStockPens)
        return nullptr;
    if (!pens[i]) {
        Pen* p = MakeStock<Pen>();
        p->color = which == WHITE_PEN ? RGB(255, 255, 255) : 0;
        p->hollow = which == NULL_PEN;
        pens[i] = p;
    }
    return pens[i];
}

PixelView Bitmap::View()
{
    PixelView v;
    v.width = width;
    v.height = height;
    if (dib) {
        // A bottom-up bitmap has its top row last in memory, so the view starts there and steps
        // backwards. At 4 by 3 pixels, top is dib + 8 and the stride is -4, which puts the third
        // row at dib.
        v.top = bottomUp ? dib + static_cast<std::ptrdiff_t>(width) * (height - 1) : dib;
        v.stride = bottomUp ? -static_cast<std::ptrdiff_t>(width) : width;
    } else {
        v.top = own.data();
        v.stride = width;
    }
    return v;
}

PixelView Dc::View()
{
    switch (kind) {
    case Kind::Memory:
        return bitmap ? bitmap->View() : PixelView{};
    case Kind::Window:
    case Kind::Target:
    case Kind::Screen:
        if (target) {
            GdiPixels p = target->Pixels();
            if (p.bits && p.width > 0 && p.height > 0 && p.pitch >= p.width)
                return PixelView{p.bits, p.pitch, p.width, p.height};
        }
        return {};
    }
    return {};
}

} // namespace gdi

using namespace gdi;

// Each call makes a new DC that ReleaseDC must free. Without a provider it has no target, and its
// view is empty.
HDC GetDC(HWND window)
{
    Dc* dc = NewDc(window ? Dc::Kind::Window : Dc::Kind::Screen);
    if (g_windowProvider)
        dc->target = g_windowProvider(window);
    return reinterpret_cast<HDC>(static_cast<Object*>(dc));
}

int ReleaseDC(HWND, HDC handle)
{
    Dc* dc = Get<Dc>(handle);
    // Memory DCs are refused here and have to go through DeleteDC.
    if (!dc || dc->kind == Dc::Kind::Memory)
        return 0;
    FreeDc(dc);
    return 1;
}

HDC CreateCompatibleDC(HDC)
{
    return reinterpret_cast<HDC>(static_cast<Object*>(NewDc(Dc::Kind::Memory)));
}

HDC CreateTargetDC(GdiTarget* target)
{
    if (!target)
        return nullptr;
    Dc* dc = NewDc(Dc::Kind::Target);
    dc->target = target;
    return reinterpret_cast<HDC>(static_cast<Object*>(dc));
}

void SetWindowDCProvider(WindowDCProvider provider)
{
    g_windowProvider = provider;
}

BOOL DeleteDC(HDC handle)
{
    Dc* dc = Get<Dc>(handle);
    if (!dc)
        return FALSE;
    FreeDc(dc);
    return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object)
{
    Dc* dc = Get<Dc>(handle);
    Object* o = Lookup(object);
    if (!dc || !o)
        return nullptr;
    if (auto* bitmap = dynamic_cast<Bitmap*>(o)) {
        if (dc->kind != Dc::Kind::Memory)
            return nullptr;
        // One DC at a time, as the platform has it.
        if (!bitmap->stock && bitmap->selectedInto && bitmap->selectedInto != dc)
            return nullptr;
        Bitmap* old = dc->bitmap;
        // The old bitmap is let go before the new one is marked, so selecting the bitmap already
        // in place leaves its mark set.
        if (old && !old->stock)
            old->selectedInto = nullptr;
        dc->bitmap = bitmap;
        if (!bitmap->stock)
            bitmap->selectedInto = dc;
        return static_cast<Object*>(old);
    }
    if (auto* brush = dynamic_cast<Brush*>(o)) {
        Brush* old = dc->brush;
        dc->brush = brush;
        return static_cast<Object*>(old);
    }
    if (auto* pen = dynamic_cast<Pen*>(o)) {
        Pen* old = dc->pen;
        dc->pen = pen;
        return static_cast<Object*>(old);
    }
    if (auto* font = dynamic_cast<Font*>(o)) {
        Font* old = dc->font;
        dc->font = font;
        return static_cast<Object*>(old);
    }
    // For a region the result is the kind of clip from SelectClipRgn, not a previous object to
    // select back.
    if (dynamic_cast<Region*>(o))
        return reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(SelectClipRgn(handle, static_cast<HRGN>(object))));
    return nullptr;
}

int SelectClipRgn(HDC handle, HRGN region)
{
    Dc* dc = Get<Dc>(handle);
    if (!dc)
        return RGN_ERROR;
    if (!region) {
        // A null region lifts the clip altogether.
        dc->clipped = false;
        dc->clip = {};
        return SIMPLEREGION;
    }
    Region* r = Get<Region>(region);
    if (!r)
        return RGN_ERROR;
    dc->clipped = true;
    dc->clip = r->shape;
    return dc->clip.Kind();
}

BOOL DeleteObject(HGDIOBJ handle)
{
    Object* o = Lookup(handle);
    // DCs are turned away, since they need the clean-up that DeleteDC does.
    if (!o || dynamic_cast<Dc*>(o))
        return FALSE;
    if (auto* bitmap = dynamic_cast<Bitmap*>(o)) {
        if (bitmap->stock)
            return TRUE;
        // A selected bitmap cannot be deleted; the caller must first select another into that DC.
        if (bitmap->selectedInto)
            return FALSE;
        // Pixels from CreateDIBSection came from calloc, so they are freed here by hand; other
        // bitmaps hold theirs in own.
        if (bitmap->dib)
            std::free(bitmap->dib);
    } else if (auto* brush = dynamic_cast<Brush*>(o)) {
        if (brush->stock)
            return TRUE;
        // Every DC still holding the brush goes back to the default, or it would keep a pointer to
        // freed memory. Pens and fonts are treated alike.
        for (Dc* dc : Dcs())
            if (dc->brush == brush)
                dc->brush = StockBrush(WHITE_BRUSH);
    } else if (auto* pen = dynamic_cast<Pen*>(o)) {
        if (pen->stock)
            return TRUE;
        for (Dc* dc : Dcs())
            if (dc->pen == pen)
                dc->pen = StockPen(BLACK_PEN);
    } else if (auto* font = dynamic_cast<Font*>(o)) {
        if (font->stock)
            return TRUE;
        for (Dc* dc : Dcs())
            if (dc->font == font)
                dc->font = DefaultFont();
    }
    Unregister(o);
    delete o;
    return TRUE;
}

HGDIOBJ GetStockObject(int which)
{
    if (Brush* b = StockBrush(which))
        return static_cast<Object*>(b);
    if (Pen* p = StockPen(which))
        return static_cast<Object*>(p);
    return nullptr;
}

int GetObjectA(HGDIOBJ handle, int size, void* out)
{
    Bitmap* bitmap = Get<Bitmap>(handle);
    if (!bitmap)
        return 0;
    // Without a buffer the answer is the size the caller has to provide.
    if (!out)
        return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP)))
        return 0;
    BITMAP bm{};
    bm.bmWidth = bitmap->width;
    bm.bmHeight = bitmap->height;
    bm.bmWidthBytes = bitmap->width * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    // Null unless the bitmap came from CreateDIBSection.
    bm.bmBits = bitmap->dib;
    std::memcpy(out, &bm, sizeof bm);
    return sizeof(BITMAP);
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the
    // limit of 2^28 pixels.
    if (width < 0 || height < 0 || static_cast<long long>(width) * height > (1LL << 28))
        return nullptr;
    Bitmap* bitmap = new Bitmap;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->own.assign(static_cast<std::size_t>(width) * height, 0);
    Register(bitmap);
    return reinterpret_cast<HBITMAP>(static_cast<Object*>(bitmap));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, HANDLE section, DWORD)
{
    // Cleared first, so every failure below leaves the caller with a null pointer.
    if (bits)
        *bits = nullptr;
    if (!info || section)
        return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Widened before the sign is changed, as the lowest 32-bit value has no positive counterpart.
    long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    if (h.biBitCount != 32 || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) || h.biWidth <= 0 ||
        height <= 0 || h.biWidth * height > (1LL << 28))
        return nullptr;
    Bitmap* bitmap = new Bitmap;
    bitmap->width = h.biWidth;
    bitmap->height = static_cast<int>(height);
    bitmap->bottomUp = h.biHeight > 0;
    bitmap->dib = static_cast<std::uint32_t*>(std::calloc(static_cast<std::size_t>(h.biWidth * height), 4));
    if (!bitmap->dib) {
        delete bitmap;
        return nullptr;
    }
    Register(bitmap);
    // The caller writes straight into the bitmap's memory, which stays valid until DeleteObject
    // frees it.
    if (bits)
        *bits = bitmap->dib;
    return reinterpret_cast<HBITMAP>(static_cast<Object*>(bitmap));
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage)
{
    if (!header)
        return nullptr;
    LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, header->biWidth, height);
    // The size comes from header, while info describes the bits. Without CBM_INIT or either
    // pointer the pixels stay zero.
    if (bitmap && (init & CBM_INIT) && bits && info)
        SetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bits, info, usage);
    return bitmap;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    Brush* brush = new Brush;
    brush->color = color & 0xFFFFFF;
    Register(brush);
    return reinterpret_cast<HBRUSH>(static_cast<Object*>(brush));
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    // Other styles, such as dashes, give null.
    if (style != PS_SOLID && style != PS_NULL)
        return nullptr;
    Pen* pen = new Pen;
    pen->color = color & 0xFFFFFF;
    // A width of 0 or less draws as one pixel.
    pen->width = width < 1 ? 1 : width;
    pen->hollow = style == PS_NULL;
    Register(pen);
    return reinterpret_cast<HPEN>(static_cast<Object*>(pen));
}

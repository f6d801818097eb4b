// The OpenGL backend: the fixed-function device over an OpenGL 2.1
// compatibility context on the window's SDL window.
//
// D3D conventions kept here: row-vector matrices go to GL unchanged (their
// memory order is GL's column order); the projection is followed by a matrix
// that maps D3D's 0..1 depth to GL's -1..1; lights and clip planes are given
// with the view matrix loaded, so they are in world space; pre-transformed
// vertices are drawn through an orthographic projection in pixels with D3D's
// pixel centres; a stage without a texture samples a white texel.
#define GL_GLEXT_PROTOTYPES 1
#include "../Backend.h"
#include "../../window/WindowInternal.h"

#include <SDL2/SDL.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The object behind the void* texture handles that CreateTexture returns. It carries the sampler
// values because GL stores filters and addressing per texture object, while the device state holds
// them per stage. Sampler compares the two and sends what differs.
struct GlTexture {
    GLuint name = 0;
    // Sampler uses the mip filter for counts above 1; with a single level it picks a plain filter.
    DWORD levels = 1;
    // Sampler values last applied to this texture object (0 = never).
    GLint mag = 0, min = 0, wrapS = 0, wrapT = 0;
};

// Values without a case of their own blend with GL_ONE.
GLenum BlendFactor(DWORD b)
{
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

// Shared by the depth test and the alpha test. D3DCMP_ALWAYS has no case and takes the default, as
// does a value outside the enumeration.
GLenum CompareFunc(DWORD f)
{
    switch (f) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// Triangle lists take the default. The vertex or index count can go to GL unchanged, since both
// APIs count vertices here and not primitives.
GLenum Primitive(D3DPRIMITIVETYPE t)
{
    switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

void Color4(const D3DCOLORVALUE& c, GLfloat out[4])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Splits a 0xAARRGGBB colour into GL's r, g, b, a order in the range 0..1. 0x80FF0000 becomes 1,
// 0, 0 and 128/255, about 0.502.
void Argb4(DWORD argb, GLfloat out[4])
{
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = (argb >> 24) / 255.0f;
}

// Chooses the GL storage format and describes the pixels handed in; bytes is the size of one
// source pixel, which UploadLevel needs to turn a pitch into a row length. CreateTexture and
// UploadLevel both go through here, so a texture has to be uploaded with the format it was created
// with.
void PixelFormatOf(DWORD format, GLenum& internal, GLenum& layout, GLenum& type, int& bytes)
{
    switch (format) {
    case D3DX_SF_A8R8G8B8: internal = GL_RGBA8; layout = GL_BGRA; type = GL_UNSIGNED_INT_8_8_8_8_REV; bytes = 4; break;
    case D3DX_SF_R5G6B5: internal = GL_RGB5; layout = GL_RGB; type = GL_UNSIGNED_SHORT_5_6_5; bytes = 2; break;
    case D3DX_SF_A4R4G4B4: internal = GL_RGBA4; layout = GL_BGRA; type = GL_UNSIGNED_SHORT_4_4_4_4_REV; bytes = 2; break;
    // Other formats are taken as 32-bit pixels whose top byte is dropped: GL_RGB8 stores no alpha,
    // so the texture samples as opaque.
    default: internal = GL_RGB8; layout = GL_BGRA; type = GL_UNSIGNED_INT_8_8_8_8_REV; bytes = 4; break;
    }
}

// Translates the device state into GL calls on one context at a time. State that maps directly is
// sent as soon as it changes. Matrices, lights and clip planes are only marked dirty and are sent
// by Mode at the next Draw, because their meaning in GL depends on the matrix loaded at that
// moment. Several GL settings are mirrored in members to skip repeated calls, so code that changes
// such a setting directly must put it back or update the mirror.
class GlBackend final : public d3d::Backend {
public:
    GlBackend()
    {
        // The GL attributes below need SDL's video part running. They are requests for windows and
        // contexts created later, which is why they are set before either exists.
        video_ = WindowVideoInit();
        if (video_) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
            SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        }
    }

    // Close needs the members that are destroyed after this body, and releases textures that still
    // have handles.
    ~GlBackend() override
    {
        if (context_)
            Close();
    }

    int DeviceCount() override
    {
        // A renderer name exists exactly when a trial context could be made, so an empty name
        // stands for no device.
        Probe();
        return renderer_.empty() ? 0 : 1;
    }
    DWORD HardwareLevel(int) override { return D3DX_HWLEVEL_TL; }
    bool OnPrimary(int) override { return true; }
    std::string RendererName(int) override
    {
        Probe();
        return renderer_;
    }

    D3DX_VIDMODEDESC Desktop() override
    {
        SDL_DisplayMode m;
        // Without video or a desktop mode the caller still gets a usable description.
        if (!video_ || SDL_GetDesktopDisplayMode(0, &m) != 0)
            return {640, 480, 32, 60};
        return {static_cast<DWORD>(m.w), static_cast<DWORD>(m.h), Depth(m.format),
                static_cast<DWORD>(m.refresh_rate)};
    }

    std::vector<D3DX_VIDMODEDESC> Modes() override
    {
        // Stays empty without video, and also when SDL reports an error, since a negative count
        // ends the loop at once.
        std::vector<D3DX_VIDMODEDESC> modes;
        if (!video_)
            return modes;
        int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) != 0)
                continue;
            D3DX_VIDMODEDESC d{static_cast<DWORD>(m.w), static_cast<DWORD>(m.h), Depth(m.format),
                               static_cast<DWORD>(m.refresh_rate)};
            // The refresh rate is left out of the comparison, so a size and depth offered at 60
            // and 75 Hz is listed once, with the rate met first. Depth has already been rounded,
            // so a 24-bit and a 32-bit mode of one size count as equal too.
            bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DX_VIDMODEDESC& o) {
                return o.width == d.width && o.height == d.height && o.bpp == d.bpp;
            });
            if (!seen)
                modes.push_back(d);
        }
        return modes;
    }

    bool WindowedAllowed() override { return video_; }

    bool ClientSize(HWND window, DWORD& width, DWORD& height) override
    {
        return d3d::WindowClientSize(window, width, height);
    }

    // Switches the window to the wanted display mode, creates the context and sends it the whole
    // device state. A failure leaves context_ null, so Lost reports false and Close returns at
    // once. An open context must be closed before the next Open, because context_ is overwritten
    // here.
    HRESULT Open(const d3d::ContextTarget& t, d3d::DeviceState& state) override
    {
        SDL_Window* sdl = WindowToSdl(t.window);
        if (!sdl)
            return DDERR_NODIRECTDRAWHW;
        if (t.fullScreen) {
            // Zero for format and refresh rate leaves both to SDL.
            SDL_DisplayMode want{0, static_cast<int>(t.width), static_cast<int>(t.height), 0, nullptr};
            SDL_DisplayMode got;
            // SDL may answer with a larger mode than the one asked for. Asking for 800x600 and
            // getting 1024x768 is refused here, because the target's size would then not match the
            // screen.
            if (!SDL_GetClosestDisplayMode(0, &want, &got) || got.w != want.w || got.h != want.h ||
                SDL_SetWindowDisplayMode(sdl, &got) != 0 || SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN) != 0)
                return DDERR_INVALIDMODE;
        } else if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) {
            // The same window may still be full screen from an earlier use.
            SDL_SetWindowFullscreen(sdl, 0);
        }
        context_ = SDL_GL_CreateContext(sdl);
        if (!context_) {
            std::fprintf(stderr, "cannot create a GL context: %s\n", SDL_GetError());
            // The display mode was changed before the context failed, so the window leaves it
            // again.
            if (t.fullScreen)
                SDL_SetWindowFullscreen(sdl, 0);
            return DDERR_GENERIC;
        }
        // Every GL call from here on, those in ApplyAll included, acts on the current context.
        SDL_GL_MakeCurrent(sdl, context_);
        // A windowed present is a copy that does not wait for the display, as
        // on the original platform; a full-screen flip waits.
        SDL_GL_SetSwapInterval(t.fullScreen ? 1 : 0);
        // These are set before ApplyAll because it ends up in Viewport, which asks sdl_ for its
        // drawable size.
        sdl_ = sdl;
        target_ = t;
        state_ = &state;
        ApplyAll(state);
        return S_OK;
    }

    // GL objects are deleted while their context is still current, then the context goes, then the
    // full-screen mode. All texture handles given out by CreateTexture are freed here and must not
    // be used afterwards. Calling it again does nothing.
    void Close() override
    {
        if (!context_)
            return;
        for (GlTexture* tex : live_) {
            glDeleteTextures(1, &tex->name);
            delete tex;
        }
        live_.clear();
        glDeleteTextures(1, &white_);
        white_ = 0;
        if (overlay_)
            glDeleteTextures(1, &overlay_);
        overlay_ = 0;
        if (shown_)
            glDeleteTextures(1, &shown_);
        shown_ = 0;
        // A zero size makes KeepShownFrame allocate storage for the texture it generates after the
        // next Open.
        shownWidth_ = shownHeight_ = 0;
        SDL_GL_MakeCurrent(sdl_, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
        if (target_.fullScreen)
            SDL_SetWindowFullscreen(sdl_, 0);
        sdl_ = nullptr;
        state_ = nullptr;
    }

    // A minimized window counts as a lost device, but only while a context is open.
    bool Lost() override { return context_ && WindowIsMinimized(target_.window); }

    HRESULT Present() override
    {
        // The copy has to come before the swap, since the contents of the back buffer are
        // undefined after it.
        KeepShownFrame();
        SDL_GL_SwapWindow(sdl_);
        return S_OK;
    }

    // What GDI draws is composed over the frame shown last and presented by
    // the modal loops, in a window and in full screen alike; the display stays
    // in its mode (the game goes on in it after the menu).
    void FlipToGdi() override {}

    // Clears the viewport, or the part of rect inside it, using the scissor test because glClear
    // ignores the GL viewport. The scissor box already matches the viewport at entry; Viewport put
    // it there.
    void Clear(const d3d::DeviceState& s, DWORD flags, D3DCOLOR color, float z, const RECT* rect) override
    {
        GLbitfield bits = 0;
        if (flags & D3DCLEAR_TARGET) {
            // clearColor_ mirrors the value GL holds, so clearing each frame to one colour sets it
            // once.
            if (color != clearColor_) {
                GLfloat c[4];
                Argb4(color, c);
                glClearColor(c[0], c[1], c[2], c[3]);
                clearColor_ = color;
            }
            bits |= GL_COLOR_BUFFER_BIT;
        }
        if (flags & D3DCLEAR_ZBUFFER) {
            if (z != clearDepth_) {
                glClearDepth(z);
                clearDepth_ = z;
            }
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        // A clear covers the viewport and ignores the depth write switch.
        bool whole = !rect && s.viewport.dwX == 0 && s.viewport.dwY == 0 &&
                     s.viewport.dwWidth == s.backBufferWidth && s.viewport.dwHeight == s.backBufferHeight;
        // glClear obeys the depth mask, so with depth writes off the mask must be opened for the
        // clear and closed again afterwards.
        bool maskOff = (bits & GL_DEPTH_BUFFER_BIT) && !s.renderState[D3DRENDERSTATE_ZWRITEENABLE];
        if (rect) {
            // The rectangle within the viewport, in drawable pixels from the bottom.
            const D3DVIEWPORT7& v = s.viewport;
            LONG left = std::max<LONG>(rect->left, v.dwX), top = std::max<LONG>(rect->top, v.dwY);
            LONG right = std::min<LONG>(rect->right, v.dwX + v.dwWidth);
            LONG bottom = std::min<LONG>(rect->bottom, v.dwY + v.dwHeight);
            // An empty intersection clears nothing, and leaving here also avoids a negative
            // scissor size, which GL rejects.
            if (left >= right || top >= bottom)
                return;
            int dw, dh;
            SDL_GL_GetDrawableSize(sdl_, &dw, &dh);
            double sx = static_cast<double>(dw) / s.backBufferWidth, sy = static_cast<double>(dh) / s.backBufferHeight;
            // GL counts rows from the bottom, so the rectangle's bottom edge gives y. With a back
            // buffer 480 high on a drawable 960 high, top 20 and bottom 100 give y = 960 - 200 =
            // 760 and a height of 960 - 40 - 760 = 160. Both edges are rounded on their own, so
            // rectangles that share an edge leave no gap when scaled.
            GLint x = static_cast<GLint>(left * sx), y = dh - static_cast<GLint>(bottom * sy);
            glScissor(x, y, static_cast<GLint>(right * sx) - x, dh - static_cast<GLint>(top * sy) - y);
        }
        // Clearing the whole target needs no scissor. The test is off outside this method, so
        // drawing is not cut by it.
        if (!whole)
            glEnable(GL_SCISSOR_TEST);
        if (maskOff)
            glDepthMask(GL_TRUE);
        glClear(bits);
        if (maskOff)
            glDepthMask(GL_FALSE);
        if (!whole)
            glDisable(GL_SCISSOR_TEST);
        // Puts the scissor box back to the viewport, which the next clear without a rectangle
        // relies on.
        if (rect)
            Viewport(s);
    }

    // Reads at the drawable's size, which can differ from the back buffer's, and lets Scale bring
    // it to the size and row order the callers expect.
    void ReadBackBuffer(std::vector<std::uint32_t>& pixels) override
    {
        int dw, dh;
        SDL_GL_GetDrawableSize(sdl_, &dw, &dh);
        std::vector<std::uint32_t> raw(static_cast<std::size_t>(dw) * dh);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        // This layout and type pack each pixel into one 32-bit value as 0xAARRGGBB, whatever the
        // byte order of the machine.
        glReadPixels(0, 0, dw, dh, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, raw.data());
        Scale(raw, dw, dh, pixels);
    }

    // The front buffer cannot be read back everywhere, so each present keeps
    // its frame in a texture (a copy on the card).
    void ReadShownFrame(std::vector<std::uint32_t>& pixels) override
    {
        // Nothing has been presented since Open; the empty vector tells the caller so.
        if (!shown_ || shownWidth_ <= 0 || shownHeight_ <= 0) {
            pixels.clear();
            return;
        }
        std::vector<std::uint32_t> raw(static_cast<std::size_t>(shownWidth_) * shownHeight_);
        glBindTexture(GL_TEXTURE_2D, shown_);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, raw.data());
        // The texture was bound past Bind, so the binding that boundName_ records is restored.
        glBindTexture(GL_TEXTURE_2D, boundName_);
        Scale(raw, shownWidth_, shownHeight_, pixels);
    }

    // Copies the back buffer into shown_. It must run after the last drawing of a frame and before
    // its swap; Present and PresentPixels both keep that order.
    void KeepShownFrame()
    {
        int dw, dh;
        SDL_GL_GetDrawableSize(sdl_, &dw, &dh);
        if (!shown_)
            glGenTextures(1, &shown_);
        glBindTexture(GL_TEXTURE_2D, shown_);
        // Storage is allocated again only when the drawable changes size, or the first time after
        // Open. Other frames are copied into the existing storage.
        if (dw != shownWidth_ || dh != shownHeight_) {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, dw, dh, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
            shownWidth_ = dw;
            shownHeight_ = dh;
        }
        glReadBuffer(GL_BACK);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, dw, dh);
        glBindTexture(GL_TEXTURE_2D, boundName_);
    }

    // Draws the pixels over the entire back buffer, stretched if their size differs, and shows it
    // at once. The result also becomes the frame that ReadShownFrame returns. Pixels with alpha 0
    // are skipped by Overlay, so what the back buffer held stays visible there.
    void PresentPixels(const d3d::DeviceState& state, const std::uint32_t* argb, DWORD width, DWORD height) override
    {
        RECT all{0, 0, static_cast<LONG>(target_.width), static_cast<LONG>(target_.height)};
        Overlay(state, argb, width, height, all);
        KeepShownFrame();
        SDL_GL_SwapWindow(sdl_);
    }

    // GL rows (bottom up, drawable size) to the back buffer's size, top row first.
    void Scale(const std::vector<std::uint32_t>& raw, int dw, int dh, std::vector<std::uint32_t>& pixels)
    {
        DWORD w = target_.width, h = target_.height;
        pixels.resize(static_cast<std::size_t>(w) * h);
        for (DWORD y = 0; y < h; ++y) {
            // Nearest-row sampling with the vertical flip. With h = 600 and dh = 1200, y = 0 reads
            // GL row 1199, the top one, and y = 599 reads row 1. The product is formed in 64 bits
            // so that it cannot overflow.
            int sy = dh - 1 - static_cast<int>(static_cast<std::uint64_t>(y) * dh / h);
            for (DWORD x = 0; x < w; ++x) {
                int sx = static_cast<int>(static_cast<std::uint64_t>(x) * dw / w);
                // Alpha is forced to opaque, as the drawable's own alpha says nothing about the
                // picture.
                pixels[y * w + x] = raw[static_cast<std::size_t>(sy) * dw + sx] | 0xFF000000u;
            }
        }
    }

    void Overlay(const d3d::DeviceState&, const std::uint32_t* argb, DWORD width, DWORD height,
                 const RECT& dst) override
    {
        // A textured quad in back-buffer pixels with every state of its own,
        // and all of the device's put back afterwards, so the cache stays true.
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        // The pixel store settings are client state, which glPushAttrib does not save. The upload
        // below changes the unpack alignment that UploadLevel depends on.
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        // Top and bottom are swapped so that y grows downwards, as in the back buffer. The
        // viewport below covers the whole drawable, so dst scales with it.
        glOrtho(0, target_.width, target_.height, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        int dw, dh;
        SDL_GL_GetDrawableSize(sdl_, &dw, &dh);
        glViewport(0, 0, dw, dh);
        for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_LIGHTING, GL_FOG, GL_SCISSOR_TEST,
                           GL_COLOR_MATERIAL, GL_CLIP_PLANE0, GL_CLIP_PLANE1, GL_CLIP_PLANE2, GL_CLIP_PLANE3,
                           GL_CLIP_PLANE4, GL_CLIP_PLANE5})
            glDisable(cap);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        // Blending is off, so alpha works as a switch: a pixel with alpha 0 is left out and any
        // other is drawn fully opaque.
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.0f);
        if (!overlay_)
            glGenTextures(1, &overlay_);
        glBindTexture(GL_TEXTURE_2D, overlay_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // The image is sent anew on each call, so its size may change from one to the next and
        // argb is not needed afterwards.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0,
                     GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Replaces the device's combiner setup, so the current colour and the texture factor do
        // not tint the image.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        auto l = static_cast<GLfloat>(dst.left), t = static_cast<GLfloat>(dst.top);
        auto r = static_cast<GLfloat>(dst.right), b = static_cast<GLfloat>(dst.bottom);
        glBegin(GL_QUADS);
        // The first row uploaded lies at texture coordinate 0. Pairing it with dst.top shows an
        // image stored top row first the right way up.
        glTexCoord2f(0, 0);
        glVertex2f(l, t);
        glTexCoord2f(0, 1);
        glVertex2f(l, b);
        glTexCoord2f(1, 1);
        glVertex2f(r, b);
        glTexCoord2f(1, 0);
        glVertex2f(r, t);
        glEnd();
        glBindTexture(GL_TEXTURE_2D, boundName_);
        // The attribute stack saves the matrix mode but not the matrices, so both are popped by
        // hand. The modelview mode is selected last because Mode loads matrices without selecting
        // it first.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopClientAttrib();
        glPopAttrib();
    }

    void BeginScene() override {}
    void EndScene() override {}

    // Sends the one state that changed. States that share a GL call are read together from the
    // array, so a change to either half sends both, and ApplyAll needs to name just one of each
    // pair.
    void RenderState(const d3d::DeviceState& s, D3DRENDERSTATETYPE which) override
    {
        const DWORD* rs = s.renderState;
        DWORD v = rs[which];
        switch (which) {
        case D3DRENDERSTATE_ZENABLE: Enable(GL_DEPTH_TEST, v != D3DZB_FALSE); break;
        case D3DRENDERSTATE_FILLMODE:
            glPolygonMode(GL_FRONT_AND_BACK, v == D3DFILL_POINT ? GL_POINT : v == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
            break;
        case D3DRENDERSTATE_SHADEMODE: glShadeModel(v == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH); break;
        case D3DRENDERSTATE_ZWRITEENABLE: glDepthMask(v ? GL_TRUE : GL_FALSE); break;
        case D3DRENDERSTATE_ALPHATESTENABLE: Enable(GL_ALPHA_TEST, v != 0); break;
        case D3DRENDERSTATE_ALPHAREF:
        case D3DRENDERSTATE_ALPHAFUNC:
            // The reference is an 8-bit value in D3D and a fraction in GL: 0x80 becomes 128/255,
            // about 0.502.
            glAlphaFunc(CompareFunc(rs[D3DRENDERSTATE_ALPHAFUNC]), (rs[D3DRENDERSTATE_ALPHAREF] & 0xFF) / 255.0f);
            break;
        case D3DRENDERSTATE_SRCBLEND:
        case D3DRENDERSTATE_DESTBLEND:
            glBlendFunc(BlendFactor(rs[D3DRENDERSTATE_SRCBLEND]), BlendFactor(rs[D3DRENDERSTATE_DESTBLEND]));
            break;
        case D3DRENDERSTATE_CULLMODE:
            // D3D names the winding to remove, while GL names the winding of front faces and
            // removes back faces, as ApplyAll sets up. Culling counter-clockwise faces therefore
            // means declaring clockwise ones to be the front.
            Enable(GL_CULL_FACE, v != D3DCULL_NONE);
            if (v != D3DCULL_NONE)
                glFrontFace(v == D3DCULL_CCW ? GL_CW : GL_CCW);
            break;
        case D3DRENDERSTATE_ZFUNC: glDepthFunc(CompareFunc(v)); break;
        case D3DRENDERSTATE_DITHERENABLE: Enable(GL_DITHER, v != 0); break;
        case D3DRENDERSTATE_ALPHABLENDENABLE: Enable(GL_BLEND, v != 0); break;
        // GL has no switch for specular light, so Material sends a black specular colour while it
        // is off.
        case D3DRENDERSTATE_SPECULARENABLE: Material(s); break;
        case D3DRENDERSTATE_TEXTUREFACTOR: {
            GLfloat c[4];
            Argb4(v, c);
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
            break;
        }
        case D3DRENDERSTATE_AMBIENT: {
            GLfloat c[4];
            Argb4(v, c);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
            break;
        }
        case D3DRENDERSTATE_LOCALVIEWER: glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, v ? 1 : 0); break;
        case D3DRENDERSTATE_NORMALIZENORMALS: Enable(GL_NORMALIZE, v != 0); break;
        default: break; // read at draw time, or no GL counterpart
        }
    }

    // Combiner and Sampler each work from the whole of stage 0, so one changed value is enough to
    // call them. The texture coordinate index is not handled here, as Draw reads it for each call.
    void StageState(const d3d::DeviceState& s, DWORD stage, D3DTEXTURESTAGESTATETYPE which) override
    {
        if (stage != 0)
            return; // the program draws with one stage
        switch (which) {
        case D3DTSS_COLOROP:
        case D3DTSS_COLORARG1:
        case D3DTSS_COLORARG2:
        case D3DTSS_ALPHAOP:
        case D3DTSS_ALPHAARG1:
        case D3DTSS_ALPHAARG2: Combiner(s); break;
        case D3DTSS_ADDRESSU:
        case D3DTSS_ADDRESSV:
        case D3DTSS_MAGFILTER:
        case D3DTSS_MINFILTER:
        case D3DTSS_MIPFILTER: Sampler(s); break;
        default: break;
        }
    }

    // Nothing is sent yet: Mode loads the matrices at the next Draw, so several changes between
    // two draws cost one load. The view has its own flag because lights and clip planes must be
    // sent again with it, while a world matrix leaves them alone.
    void Transform(const d3d::DeviceState&, D3DTRANSFORMSTATETYPE which) override
    {
        if (which == D3DTRANSFORMSTATE_PROJECTION)
            projectionDirty_ = true;
        else if (which == D3DTRANSFORMSTATE_VIEW)
            viewDirty_ = true;
        modelviewDirty_ = true;
    }

    // Scales the viewport from back-buffer pixels to the drawable and flips it. For a 480-line
    // back buffer on 960 lines, a viewport at y = 40 with height 200 gets h = 400 and y = 960 - 80
    // - 400 = 480. It must also run again when the drawable changes size for the result to stay
    // right.
    void Viewport(const d3d::DeviceState& s) override
    {
        int dw, dh;
        SDL_GL_GetDrawableSize(sdl_, &dw, &dh);
        double sx = static_cast<double>(dw) / s.backBufferWidth, sy = static_cast<double>(dh) / s.backBufferHeight;
        const D3DVIEWPORT7& v = s.viewport;
        GLint x = static_cast<GLint>(v.dwX * sx), w = static_cast<GLint>(v.dwWidth * sx);
        GLint h = static_cast<GLint>(v.dwHeight * sy);
        GLint y = dh - static_cast<GLint>(v.dwY * sy) - h;
        glViewport(x, y, w, h);
        // The scissor box follows the viewport even though the test is off; Clear turns it on to
        // stay within these bounds.
        glScissor(x, y, w, h);
        glDepthRange(v.dvMinZ, v.dvMaxZ);
        // The pixel-space projection for pre-transformed vertices is built from the viewport.
        projectionDirty_ = true;
    }

    // GL transforms a light position or clip plane by the modelview matrix current when it is
    // given, so both wait until Mode has loaded the view matrix.
    void Light(const d3d::DeviceState&, DWORD index) override { lightDirty_[index] = true; }
    void ClipPlane(const d3d::DeviceState&, DWORD index) override { clipDirty_[index] = true; }

    // Also called when specular is switched and after colour tracking ends, so it sends the full
    // material and does not rely on what GL held before.
    void Material(const d3d::DeviceState& s) override
    {
        const D3DMATERIAL7& m = s.material;
        GLfloat c[4];
        Color4(m.ambient, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, c);
        Color4(m.diffuse, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, c);
        D3DCOLORVALUE none{0, 0, 0, 0};
        Color4(s.renderState[D3DRENDERSTATE_SPECULARENABLE] ? m.specular : none, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, c);
        Color4(m.emissive, c);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, c);
        // GL raises an error for a shininess outside 0..128 and would keep the old value.
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.power, 0.0f, 128.0f));
    }

    void Texture(const d3d::DeviceState& s, DWORD stage) override
    {
        if (stage != 0)
            return;
        auto* tex = static_cast<GlTexture*>(s.texture[0]);
        // Binding comes first, because Sampler writes its parameters into whatever texture GL has
        // bound.
        Bind(tex ? tex->name : white_);
        bound_ = tex;
        Sampler(s);
    }

    // Mode must run first, to load the matrices, lights and planes changed since the last draw.
    // The vertex pointers refer to the caller's memory, which GL reads before the draw call
    // returns. A negative offset in the layout means the vertex lacks that element, and a constant
    // takes its place.
    void Draw(const d3d::DeviceState& s, D3DPRIMITIVETYPE type, DWORD, const d3d::VertexLayout& l,
              const void* vertices, DWORD vertexCount, const WORD* indices, DWORD indexCount) override
    {
        Mode(s, l.transformed);
        const auto* base = static_cast<const std::uint8_t*>(vertices);
        GLsizei stride = static_cast<GLsizei>(l.stride);
        glVertexPointer(3, GL_FLOAT, stride, base);
        // A zero normal removes the diffuse and specular part of lighting, leaving ambient and
        // emission. The constant has to be set each time the array is switched off, since drawing
        // with an array leaves the current value undefined.
        if (ClientArray(GL_NORMAL_ARRAY, normalArray_, l.normal >= 0))
            glNormal3f(0, 0, 0);
        if (l.normal >= 0)
            glNormalPointer(GL_FLOAT, stride, base + l.normal);
        // White is the colour of vertices without a diffuse value, so modulating with it leaves a
        // texture unchanged.
        if (ClientArray(GL_COLOR_ARRAY, colorArray_, l.diffuse >= 0))
            glColor4f(1, 1, 1, 1);
        // A D3DCOLOR lies in memory as blue, green, red, alpha, which the GL_BGRA size describes.
        if (l.diffuse >= 0)
            glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + l.diffuse);
        // The low 16 bits select the coordinate set; the high bits are flags. A set the vertices
        // do not have, such as index 1 with one set, falls back to the constant 0, 0.
        int set = static_cast<int>(s.stageState[0][D3DTSS_TEXCOORDINDEX] & 0xFFFF);
        bool tex = set < l.texCount;
        if (ClientArray(GL_TEXTURE_COORD_ARRAY, texArray_, tex))
            glTexCoord2f(0, 0);
        if (tex)
            glTexCoordPointer(2, GL_FLOAT, stride, base + l.tex[set]);
        // Vertex colours can feed the material only when lighting is computed. Pre-transformed
        // vertices are drawn unlit, so their colour is used directly.
        ColorMaterial(s, !l.transformed && s.renderState[D3DRENDERSTATE_LIGHTING] && l.diffuse >= 0);
        if (indices)
            glDrawElements(Primitive(type), static_cast<GLsizei>(indexCount), GL_UNSIGNED_SHORT, indices);
        else
            glDrawArrays(Primitive(type), 0, static_cast<GLsizei>(vertexCount));
    }

    // Allocates storage for each level without filling it; UploadLevel supplies the pixels. levels
    // must be at least 1. The handle stays valid until DestroyTexture or Close.
    void* CreateTexture(DWORD width, DWORD height, DWORD levels, DWORD format) override
    {
        auto* tex = new GlTexture();
        tex->levels = levels;
        glGenTextures(1, &tex->name);
        glBindTexture(GL_TEXTURE_2D, tex->name);
        GLenum internal, layout, type;
        int bytes;
        PixelFormatOf(format, internal, layout, type, bytes);
        // Each side halves per level but stops at 1: a 64x16 texture has a 2x1 image at level 5.
        for (DWORD i = 0; i < levels; ++i)
            glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(internal),
                         static_cast<GLsizei>(std::max<DWORD>(1, width >> i)),
                         static_cast<GLsizei>(std::max<DWORD>(1, height >> i)), 0, layout, type, nullptr);
        // GL by default expects a chain down to 1x1 and treats a shorter one as incomplete when a
        // mipmap filter is set. Naming the last level makes a partial chain usable.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
        glBindTexture(GL_TEXTURE_2D, boundName_);
        // Recorded so that Close can free textures that are still alive.
        live_.push_back(tex);
        return tex;
    }

    void UploadLevel(void* handle, DWORD level, DWORD width, DWORD height, DWORD format, const std::uint8_t* pixels,
                     LONG pitch) override
    {
        auto* tex = static_cast<GlTexture*>(handle);
        GLenum internal, layout, type;
        int bytes;
        PixelFormatOf(format, internal, layout, type, bytes);
        glBindTexture(GL_TEXTURE_2D, tex->name);
        // GL wants the row length in pixels: a pitch of 12 bytes at 2 bytes a pixel is 6, even if
        // the level is 5 wide. This needs an unpack alignment of 1, set in ApplyAll, so that GL
        // adds no padding of its own. The pitch must be a multiple of the pixel size.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / bytes);
        glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), 0, 0, static_cast<GLsizei>(width),
                        static_cast<GLsizei>(height), layout, type, pixels);
        // Back to 0, where rows are as long as the image is wide.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(GL_TEXTURE_2D, boundName_);
    }

    void DestroyTexture(void* handle) override
    {
        auto* tex = static_cast<GlTexture*>(handle);
        // Taken off the list so that Close does not free it a second time.
        live_.erase(std::remove(live_.begin(), live_.end(), tex), live_.end());
        // Deleting a bound texture makes GL fall back to texture 0, which boundName_ would not
        // know about. Binding the white texel first keeps the mirror true and lets later draws
        // sample white.
        if (bound_ == tex) {
            bound_ = nullptr;
            Bind(white_);
        }
        glDeleteTextures(1, &tex->name);
        delete tex;
    }

private:
    static DWORD Depth(Uint32 format)
    {
        int bits = SDL_BITSPERPIXEL(format);
        // SDL counts the used bits, so a format with an unused byte reports 24 though its pixels
        // take 32. Both are given as 32; 16 stays 16.
        return bits >= 24 ? 32 : static_cast<DWORD>(bits);
    }

    // Finds the renderer's name by opening a context on a small hidden window and removing both
    // again. It ends with no context current, so the first call belongs before Open.
    void Probe()
    {
        if (probed_)
            return;
        // Set before the attempt, so a failure is remembered and not tried again.
        probed_ = true;
        if (!video_)
            return;
        SDL_Window* w = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!w)
            return;
        SDL_GLContext c = SDL_GL_CreateContext(w);
        if (c) {
            SDL_GL_MakeCurrent(w, c);
            const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            // The fallback keeps renderer_ non-empty even if GL gives no name, because DeviceCount
            // takes an empty one for no device.
            renderer_ = std::string("OpenGL ") + (name ? name : "renderer");
            SDL_GL_MakeCurrent(w, nullptr);
            SDL_GL_DeleteContext(c);
        }
        SDL_DestroyWindow(w);
    }

    static void Enable(GLenum cap, bool on)
    {
        if (on)
            glEnable(cap);
        else
            glDisable(cap);
    }

    // Enables or disables a client array when that changes; true when it was
    // just disabled (the caller then sets the constant value).
    static bool ClientArray(GLenum array, bool& current, bool wanted)
    {
        // The constant survives between draws while the array stays off, so an unchanged state
        // needs no new value.
        if (current == wanted)
            return false;
        current = wanted;
        if (wanted)
            glEnableClientState(array);
        else
            glDisableClientState(array);
        return !wanted;
    }

    // Changes the binding that draws use, and records it. Code that binds a texture just to read
    // or fill it calls glBindTexture directly and then rebinds boundName_. bound_ is left to the
    // caller.
    void Bind(GLuint name)
    {
        if (name == boundName_)
            return;
        glBindTexture(GL_TEXTURE_2D, name);
        boundName_ = name;
    }

    // Brings a new context and all mirrors to one known state. A new context starts from GL's
    // defaults, so mirrors left over from an earlier context would suppress calls that are needed.
    void ApplyAll(d3d::DeviceState& s)
    {
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        const std::uint32_t texel = 0xFFFFFFFFu;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &texel);
        // The default minification filter expects mipmaps; with it this single-level texture would
        // be incomplete and not be applied.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        boundName_ = white_;
        bound_ = nullptr;
        glEnable(GL_TEXTURE_2D);
        // The settings made by Combiner take effect only in this environment mode.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        // Rows of 16-bit pixels need not end on a four-byte boundary; UploadLevel gives the true
        // row length itself.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        normalArray_ = colorArray_ = texArray_ = false;
        glNormal3f(0, 0, 0);
        glColor4f(1, 1, 1, 1);
        glCullFace(GL_BACK);
        glDisable(GL_COLOR_MATERIAL);
        colorMaterial_ = 0;
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
        clearColor_ = 0;
        glClearColor(0, 0, 0, 0);
        clearDepth_ = 1.0f;
        glClearDepth(1.0);
        // The alpha reference and the destination blend are missing here because the other half of
        // each pair sends them. Specular is covered by Material below.
        for (DWORD i : {D3DRENDERSTATE_ZENABLE, D3DRENDERSTATE_FILLMODE, D3DRENDERSTATE_SHADEMODE,
                        D3DRENDERSTATE_ZWRITEENABLE, D3DRENDERSTATE_ALPHATESTENABLE, D3DRENDERSTATE_ALPHAFUNC,
                        D3DRENDERSTATE_SRCBLEND, D3DRENDERSTATE_CULLMODE, D3DRENDERSTATE_ZFUNC,
                        D3DRENDERSTATE_DITHERENABLE, D3DRENDERSTATE_ALPHABLENDENABLE, D3DRENDERSTATE_TEXTUREFACTOR,
                        D3DRENDERSTATE_AMBIENT, D3DRENDERSTATE_LOCALVIEWER, D3DRENDERSTATE_NORMALIZENORMALS})
            RenderState(s, static_cast<D3DRENDERSTATETYPE>(i));
        Material(s);
        Combiner(s);
        Viewport(s);
        // Together with the dirty flags this makes the first Draw load everything, whichever kind
        // of vertices it has.
        mode_ = Unknown;
        projectionDirty_ = viewDirty_ = modelviewDirty_ = true;
        for (DWORD i = 0; i < kD3DMaxLights; ++i) {
            lightDirty_[i] = true;
            glDisable(GL_LIGHT0 + i);
        }
        for (DWORD i = 0; i < kD3DMaxClipPlanes; ++i)
            clipDirty_[i] = true;
        // These match the GL state just set, so Lighting and ClipEnable see the first real change.
        lighting_ = false;
        glDisable(GL_LIGHTING);
        clipEnabled_ = 0;
    }

    // Stage 0 of the D3D texture blending through GL's combiner.
    void Combiner(const d3d::DeviceState& s)
    {
        const DWORD* ts = s.stageState[0];
        auto source = [](DWORD arg) -> GLint {
            switch (arg & D3DTA_SELECTMASK) {
            case D3DTA_TEXTURE: return GL_TEXTURE;
            case D3DTA_TFACTOR: return GL_CONSTANT;
            default: return GL_PRIMARY_COLOR; // diffuse; the current colour of stage 0 is the diffuse
            }
        };
        // The alpha combiner accepts only alpha operands. The colour combiner uses them as well
        // when the argument asks for alpha in all channels.
        auto operand = [](DWORD arg, bool alpha) -> GLint {
            if (alpha || (arg & D3DTA_ALPHAREPLICATE))
                return arg & D3DTA_COMPLEMENT ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
            return arg & D3DTA_COMPLEMENT ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
        };
        // Sets up one half of the combiner, colour or alpha. Plain modulation and operations
        // without a case use the initial mode and factor, and the scale is sent each time so that
        // a 2x or 4x does not outlive its operation.
        auto apply = [&](DWORD op, DWORD arg1, DWORD arg2, bool alpha) {
            GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
            GLenum src0 = alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB, src1 = alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB;
            GLenum op0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB, op1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB;
            GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
            GLint mode = GL_MODULATE;
            GLfloat factor = 1.0f;
            switch (op) {
            // A disabled stage passes the diffuse colour through, so the texture has no effect.
            case D3DTOP_DISABLE: mode = GL_REPLACE; arg1 = D3DTA_DIFFUSE; break;
            case D3DTOP_SELECTARG1: mode = GL_REPLACE; break;
            // GL_REPLACE reads source 0 alone, so the second argument is moved there.
            case D3DTOP_SELECTARG2: mode = GL_REPLACE; arg1 = arg2; break;
            case D3DTOP_MODULATE2X: factor = 2.0f; break;
            case D3DTOP_MODULATE4X: factor = 4.0f; break;
            case D3DTOP_ADD: mode = GL_ADD; break;
            case D3DTOP_ADDSIGNED: mode = GL_ADD_SIGNED; break;
            case D3DTOP_SUBTRACT: mode = GL_SUBTRACT; break;
            default: break;
            }
            glTexEnvi(GL_TEXTURE_ENV, combine, mode);
            glTexEnvi(GL_TEXTURE_ENV, src0, source(arg1));
            glTexEnvi(GL_TEXTURE_ENV, op0, operand(arg1, alpha));
            glTexEnvi(GL_TEXTURE_ENV, src1, source(arg2));
            glTexEnvi(GL_TEXTURE_ENV, op1, operand(arg2, alpha));
            glTexEnvf(GL_TEXTURE_ENV, scale, factor);
        };
        DWORD colorOp = ts[D3DTSS_COLOROP];
        // Disabling the colour operation ends the stage in D3D, so its alpha operation is dropped
        // with it.
        DWORD alphaOp = colorOp == D3DTOP_DISABLE ? D3DTOP_DISABLE : ts[D3DTSS_ALPHAOP];
        apply(colorOp, ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2], false);
        apply(alphaOp, ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], true);
    }

    // Filters and addressing live in the texture object in GL: bring the bound
    // texture in line with stage 0 when they differ.
    void Sampler(const d3d::DeviceState& s)
    {
        // Null means the white texel is bound. It looks the same under every filter and needs no
        // update.
        GlTexture* tex = bound_;
        if (!tex)
            return;
        const DWORD* ts = s.stageState[0];
        bool linearMin = ts[D3DTSS_MINFILTER] != D3DTFN_POINT;
        GLint min;
        // With one level or no mip filter, a plain filter reads the largest level. Otherwise the
        // pair of filters selects one of GL's four mipmap modes: linear within a level and point
        // between levels gives GL_LINEAR_MIPMAP_NEAREST.
        if (tex->levels <= 1 || ts[D3DTSS_MIPFILTER] == D3DTFP_NONE)
            min = linearMin ? GL_LINEAR : GL_NEAREST;
        else if (ts[D3DTSS_MIPFILTER] == D3DTFP_POINT)
            min = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        else
            min = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        GLint mag = ts[D3DTSS_MAGFILTER] == D3DTFG_POINT ? GL_NEAREST : GL_LINEAR;
        auto wrap = [](DWORD a) -> GLint {
            switch (a) {
            case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
            case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
            case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
            default: return GL_REPEAT;
            }
        };
        GLint s0 = wrap(ts[D3DTSS_ADDRESSU]), t0 = wrap(ts[D3DTSS_ADDRESSV]);
        if (tex->min != min)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, tex->min = min);
        if (tex->mag != mag)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, tex->mag = mag);
        if (tex->wrapS != s0)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, tex->wrapS = s0);
        if (tex->wrapT != t0)
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, tex->wrapT = t0);
    }

    // Lets the vertex colour stand in for the material's diffuse or ambient colour, or both, as
    // the material source states ask. With lighting off or vertex colours disabled, tracking is
    // turned off.
    void ColorMaterial(const d3d::DeviceState& s, bool lit)
    {
        const DWORD* rs = s.renderState;
        GLenum want = 0;
        if (lit && rs[D3DRENDERSTATE_COLORVERTEX]) {
            bool diffuse = rs[D3DRENDERSTATE_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
            bool ambient = rs[D3DRENDERSTATE_AMBIENTMATERIALSOURCE] == D3DMCS_COLOR1;
            want = diffuse && ambient ? GL_AMBIENT_AND_DIFFUSE : diffuse ? GL_DIFFUSE : ambient ? GL_AMBIENT : 0;
        }
        if (want == colorMaterial_)
            return;
        if (want) {
            // The tracked property is chosen before tracking is enabled, since enabling copies the
            // current colour into it at once.
            glColorMaterial(GL_FRONT_AND_BACK, want);
            glEnable(GL_COLOR_MATERIAL);
        } else {
            glDisable(GL_COLOR_MATERIAL);
        }
        // Colour tracking overwrote the material; give it back.
        if (colorMaterial_)
            Material(s);
        colorMaterial_ = want;
    }

    // Pre-transformed or 3D drawing: matrices, lighting and clip planes.
    void Mode(const d3d::DeviceState& s, bool transformed)
    {
        Kind kind = transformed ? Screen : World;
        // Both kinds of drawing share GL's two matrix stacks, so a change of kind spoils both
        // matrices. A viewport change between two pre-transformed draws also ends up here, through
        // projectionDirty_.
        if (kind != mode_ || (transformed && projectionDirty_)) {
            projectionDirty_ = true;
            modelviewDirty_ = true;
        }
        if (transformed) {
            if (projectionDirty_) {
                // Pixel space with D3D's pixel centres at whole coordinates;
                // z 0..1 straight to depth. The shift stops a little short of
                // half a pixel so that an edge on a pixel centre falls the D3D
                // way (top and left edges drawn) whatever GL's tie rule.
                const D3DVIEWPORT7& v = s.viewport;
                // This is 0.484375. In a 640-wide viewport at 0, l is -0.484375 and r is
                // 639.515625, so a vertex at x = 0 lands at 0.484375 in the window, just left of
                // the first pixel's centre at 0.5.
                const float c = 0.5f - 1.0f / 64;
                float l = v.dwX - c, r = v.dwX + v.dwWidth - c;
                float t = v.dwY - c, b = v.dwY + v.dwHeight - c;
                // Column by column: scale x, scale y, scale z, then the offsets. t is less than b,
                // so the y scale is negative and turns D3D's downward y around. z goes to 2z - 1,
                // so 0 becomes -1 and 1 stays 1.
                GLfloat m[16] = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 2, 0,
                                 -(r + l) / (r - l), -(t + b) / (t - b), -1, 1};
                glMatrixMode(GL_PROJECTION);
                glLoadMatrixf(m);
                glMatrixMode(GL_MODELVIEW);
                glLoadIdentity();
                projectionDirty_ = false;
                modelviewDirty_ = false;
            }
            // The device's lighting and clip planes apply to untransformed vertices only; the next
            // 3D draw turns them on again from the render states.
            Lighting(false);
            ClipEnable(0);
        } else {
            if (projectionDirty_) {
                // D3D depth 0..1 to GL's -1..1: z' = 2z - w.
                D3DMATRIX p = s.projection;
                // With row vectors, column 2 yields z and column 3 yields w, so the change is made
                // per row on a copy. A point at z = 0 gets -w, GL's near limit, and one at z = w
                // keeps w, the far limit.
                for (int row = 0; row < 4; ++row)
                    p.m[row][2] = 2 * p.m[row][2] - p.m[row][3];
                glMatrixMode(GL_PROJECTION);
                glLoadMatrixf(&p.m[0][0]);
                glMatrixMode(GL_MODELVIEW);
                projectionDirty_ = false;
            }
            bool anyLight = false, anyClip = false;
            for (DWORD i = 0; i < kD3DMaxLights; ++i)
                anyLight |= lightDirty_[i];
            for (DWORD i = 0; i < kD3DMaxClipPlanes; ++i)
                anyClip |= clipDirty_[i];
            // The order matters: the view matrix alone is loaded, lights and planes are given
            // under it, and the world matrix is multiplied in last. If the world came earlier,
            // lights and planes would move with each object.
            if (viewDirty_ || anyLight || anyClip || modelviewDirty_) {
                glLoadMatrixf(&s.view.m[0][0]);
                for (DWORD i = 0; i < kD3DMaxLights; ++i)
                    if (lightDirty_[i] || viewDirty_)
                        LightUnderView(s, i);
                for (DWORD i = 0; i < kD3DMaxClipPlanes; ++i)
                    if (clipDirty_[i] || viewDirty_) {
                        const float* p = s.clipPlanes[i];
                        GLdouble eq[4] = {p[0], p[1], p[2], p[3]};
                        glClipPlane(GL_CLIP_PLANE0 + i, eq);
                        clipDirty_[i] = false;
                    }
                // Cleared after both loops, since each of them still tests it.
                viewDirty_ = false;
                glMultMatrixf(&s.world.m[0][0]);
                modelviewDirty_ = false;
            }
            Lighting(s.renderState[D3DRENDERSTATE_LIGHTING] != 0);
            // The mask keeps the bits of the first six planes.
            ClipEnable(s.renderState[D3DRENDERSTATE_CLIPPLANEENABLE] & 0x3F);
        }
        mode_ = kind;
    }

    // Must be called with the bare view matrix loaded. A disabled light is switched off without
    // sending its values; enabling it later has to mark it dirty again.
    void LightUnderView(const d3d::DeviceState& s, DWORD i)
    {
        lightDirty_[i] = false;
        GLenum id = GL_LIGHT0 + i;
        if (!s.lightEnabled[i]) {
            glDisable(id);
            return;
        }
        const D3DLIGHT7& l = s.lights[i];
        GLfloat c[4];
        Color4(l.dcvDiffuse, c);
        glLightfv(id, GL_DIFFUSE, c);
        Color4(l.dcvSpecular, c);
        glLightfv(id, GL_SPECULAR, c);
        Color4(l.dcvAmbient, c);
        glLightfv(id, GL_AMBIENT, c);
        if (l.dltType == D3DLIGHT_DIRECTIONAL) {
            // GL expects the direction towards the light, with w = 0 for one infinitely far away.
            // A light shining down, 0, -1, 0, is given as 0, 1, 0.
            GLfloat p[4] = {-l.dvDirection.x, -l.dvDirection.y, -l.dvDirection.z, 0};
            glLightfv(id, GL_POSITION, p);
            // 180 means no cone. It is set explicitly because this light number may have been a
            // spot before.
            glLightf(id, GL_SPOT_CUTOFF, 180);
        } else {
            GLfloat p[4] = {l.dvPosition.x, l.dvPosition.y, l.dvPosition.z, 1};
            glLightfv(id, GL_POSITION, p);
            // GL divides by the attenuation sum, so three zero factors would divide by zero. A
            // constant of 1 gives a light that does not fade with distance.
            bool none = l.dvAttenuation0 == 0 && l.dvAttenuation1 == 0 && l.dvAttenuation2 == 0;
            glLightf(id, GL_CONSTANT_ATTENUATION, none ? 1.0f : l.dvAttenuation0);
            glLightf(id, GL_LINEAR_ATTENUATION, l.dvAttenuation1);
            glLightf(id, GL_QUADRATIC_ATTENUATION, l.dvAttenuation2);
            if (l.dltType == D3DLIGHT_SPOT) {
                GLfloat d[3] = {l.dvDirection.x, l.dvDirection.y, l.dvDirection.z};
                glLightfv(id, GL_SPOT_DIRECTION, d);
                // D3D gives the full cone angle in radians, GL wants half of it in degrees: 1.5708
                // becomes 45. Outside 0..90 GL accepts just the special value 180, hence the
                // clamp.
                glLightf(id, GL_SPOT_CUTOFF, std::clamp(l.dvPhi * 0.5f * 57.29578f, 0.0f, 90.0f));
                glLightf(id, GL_SPOT_EXPONENT, std::clamp(l.dvFalloff, 0.0f, 128.0f));
            } else {
                glLightf(id, GL_SPOT_CUTOFF, 180);
            }
        }
        glEnable(id);
    }

    void Lighting(bool on)
    {
        if (on == lighting_)
            return;
        lighting_ = on;
        Enable(GL_LIGHTING, on);
    }

    void ClipEnable(DWORD bits)
    {
        if (bits == clipEnabled_)
            return;
        // The exclusive or picks the planes that change. Going from binary 011 to 110 gives 101:
        // plane 0 is turned off, plane 2 on, and plane 1 is not touched.
        for (DWORD i = 0; i < kD3DMaxClipPlanes; ++i)
            if (((bits ^ clipEnabled_) >> i) & 1)
                Enable(GL_CLIP_PLANE0 + i, (bits >> i) & 1);
        clipEnabled_ = bits;
    }

    // Unknown equals neither kind of drawing, so after ApplyAll the first Draw reloads both
    // matrices.
    enum Kind { Unknown, World, Screen };

    bool video_ = false;
    bool probed_ = false;
    std::string renderer_;
    SDL_Window* sdl_ = nullptr;
    SDL_GLContext context_ = nullptr;
    d3d::ContextTarget target_{};
    d3d::DeviceState* state_ = nullptr;
    // The 1x1 white texture bound when stage 0 has none. Texturing can then stay enabled and the
    // combiner needs no special case.
    GLuint white_ = 0;
    GLuint overlay_ = 0;
    GLuint shown_ = 0;
    // The size of the frame in shown_, which may differ from the drawable's present size after a
    // resize.
    int shownWidth_ = 0, shownHeight_ = 0;
    // The binding GL must have whenever a method returns: the name of bound_, or white_ when that
    // is null.
    GLuint boundName_ = 0;
    GlTexture* bound_ = nullptr;
    // The textures created and not yet destroyed. They are owned here, while callers hold plain
    // handles to them.
    std::vector<GlTexture*> live_;
    D3DCOLOR clearColor_ = 0;
    float clearDepth_ = 1.0f;
    bool normalArray_ = false, colorArray_ = false, texArray_ = false;
    GLenum colorMaterial_ = 0;
    Kind mode_ = Unknown;
    // Set when a matrix in the device state differs from the one in GL, and cleared by Mode.
    // viewDirty_ survives pre-transformed draws, as they load no view matrix.
    bool projectionDirty_ = true, viewDirty_ = true, modelviewDirty_ = true;
    bool lightDirty_[kD3DMaxLights] = {};
    bool clipDirty_[kD3DMaxClipPlanes] = {};
    bool lighting_ = false;
    DWORD clipEnabled_ = 0;
};

} // namespace

namespace d3d {
// Returns an object owned by the caller. No context exists until Open succeeds.
Backend* MakeGlBackend() { return new GlBackend(); }
} // namespace d3d

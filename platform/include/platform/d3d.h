// Direct3D 7 stand-in: the fixed-function device, vertex buffers, lights,
// materials, render and texture-stage states. Matrices are row-vector
// (v' = v x M), front faces are clockwise on screen, depth runs 0..1, user
// clip planes are in world space, a stage without a texture reads white.
#pragma once

#include <platform/ddraw.h>

// Fixed-function 3D drawing is expressed here as plain structs, numbered states and three abstract
// interfaces. The IDirect3DDevice7 interface holds transforms, lights, material, textures and
// states that are set one call at a time, and a later draw call uses whatever is set at that
// moment. Vertices reach a draw either straight from the caller's memory, described by a flexible
// vertex format, or from a buffer made by IDirect3D7 whose description carries that format.
// Drawing belongs between BeginScene and EndScene, and the scene error codes report calls out of
// that order.
constexpr HRESULT D3D_OK = S_OK;
constexpr HRESULT D3DERR_SCENE_IN_SCENE = MakeDDHResult(760);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = MakeDDHResult(761);
constexpr HRESULT D3DERR_INVALIDPRIMITIVETYPE = MakeDDHResult(784);
constexpr HRESULT D3DERR_INVALIDVERTEXTYPE = MakeDDHResult(785);
constexpr HRESULT D3DERR_VERTEXBUFFERLOCKED = MakeDDHResult(2062);
constexpr HRESULT D3DERR_VERTEXBUFFERUNLOCKFAILED = MakeDDHResult(2063);

using D3DCOLOR = DWORD;

// Packs four 0..1 channels into one word with alpha in the top byte, then red, green and blue,
// although the parameters put alpha last. For example (1, 0.5, 0, 1) gives 0xFFFF8000.
constexpr D3DCOLOR D3DRGBA(float r, float g, float b, float a)
{
    // Clamping comes before the cast because a value above 1 would spill into the neighbouring
    // channel once shifted. The added 0.5 rounds, since the cast truncates: 0.5 becomes 127.5 +
    // 0.5 = 128.
    auto c = [](float v) { return static_cast<DWORD>((v < 0 ? 0 : v > 1 ? 1 : v) * 255.0f + 0.5f); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

struct D3DCOLORVALUE {
    float r, g, b, a;
};

// Both views of the union share the same 16 floats, row by row, so _41 is m[3][0]. With row
// vectors the translation sits in the last row: _41, _42, _43.
struct D3DMATRIX {
    union {
        struct {
            float _11, _12, _13, _14;
            float _21, _22, _23, _24;
            float _31, _32, _33, _34;
            float _41, _42, _43, _44;
        };
        float m[4][4];
    };
};

struct D3DMATERIAL7 {
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE specular;
    D3DCOLORVALUE emissive;
    float power;
};

enum D3DLIGHTTYPE : DWORD {
    D3DLIGHT_POINT = 1,
    D3DLIGHT_SPOT = 2,
    D3DLIGHT_DIRECTIONAL = 3,
};

// For point and spot lights, brightness is divided by dvAttenuation0 + dvAttenuation1 * d +
// dvAttenuation2 * d * d at distance d, so 1, 0, 0 means no fading within dvRange. dvTheta and
// dvPhi are the full inner and outer cone angles of a spot light in radians, and dvFalloff shapes
// the fade between them.
struct D3DLIGHT7 {
    D3DLIGHTTYPE dltType;
    D3DCOLORVALUE dcvDiffuse;
    D3DCOLORVALUE dcvSpecular;
    D3DCOLORVALUE dcvAmbient;
    D3DVECTOR dvPosition;
    D3DVECTOR dvDirection;
    float dvRange;
    float dvFalloff;
    float dvAttenuation0;
    float dvAttenuation1;
    float dvAttenuation2;
    float dvTheta;
    float dvPhi;
};

// The rectangle is in pixels of the render target. dvMinZ and dvMaxZ are usually 0 and 1; a
// zero-filled struct would flatten all depth to 0.
struct D3DVIEWPORT7 {
    DWORD dwX, dwY, dwWidth, dwHeight;
    float dvMinZ, dvMaxZ;
};

enum D3DTRANSFORMSTATETYPE : DWORD {
    D3DTRANSFORMSTATE_WORLD = 1,
    D3DTRANSFORMSTATE_VIEW = 2,
    D3DTRANSFORMSTATE_PROJECTION = 3,
};

// Each state takes a DWORD whose meaning depends on the state: a switch, a packed colour, or a
// value from one of the enums below such as D3DBLEND or D3DCMPFUNC. The numbers have gaps, so they
// cannot be walked as a dense list.
enum D3DRENDERSTATETYPE : DWORD {
    D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4,
    D3DRENDERSTATE_ZENABLE = 7,
    D3DRENDERSTATE_FILLMODE = 8,
    D3DRENDERSTATE_SHADEMODE = 9,
    D3DRENDERSTATE_ZWRITEENABLE = 14,
    D3DRENDERSTATE_ALPHATESTENABLE = 15,
    D3DRENDERSTATE_SRCBLEND = 19,
    D3DRENDERSTATE_DESTBLEND = 20,
    D3DRENDERSTATE_CULLMODE = 22,
    D3DRENDERSTATE_ZFUNC = 23,
    D3DRENDERSTATE_ALPHAREF = 24,
    D3DRENDERSTATE_ALPHAFUNC = 25,
    D3DRENDERSTATE_DITHERENABLE = 26,
    D3DRENDERSTATE_ALPHABLENDENABLE = 27,
    D3DRENDERSTATE_FOGENABLE = 28,
    D3DRENDERSTATE_SPECULARENABLE = 29,
    // A packed D3DCOLOR that texture stages read through D3DTA_TFACTOR.
    D3DRENDERSTATE_TEXTUREFACTOR = 60,
    D3DRENDERSTATE_CLIPPING = 136,
    D3DRENDERSTATE_LIGHTING = 137,
    D3DRENDERSTATE_AMBIENT = 139,
    D3DRENDERSTATE_COLORVERTEX = 141,
    D3DRENDERSTATE_LOCALVIEWER = 142,
    D3DRENDERSTATE_NORMALIZENORMALS = 143,
    D3DRENDERSTATE_DIFFUSEMATERIALSOURCE = 145,
    D3DRENDERSTATE_SPECULARMATERIALSOURCE = 146,
    D3DRENDERSTATE_AMBIENTMATERIALSOURCE = 147,
    D3DRENDERSTATE_EMISSIVEMATERIALSOURCE = 148,
    // A bit mask rather than a switch: bit n turns on plane n, so planes 0 and 2 together are 0x1
    // | 0x4 = 0x5. SetClipPlane alone does not enable a plane.
    D3DRENDERSTATE_CLIPPLANEENABLE = 152,
};
// An exclusive bound for tables indexed by state number; the highest state listed is 152.
constexpr DWORD kD3DRenderStateCount = 256;

enum D3DTEXTURESTAGESTATETYPE : DWORD {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_ADDRESS = 12,
    D3DTSS_ADDRESSU = 13,
    D3DTSS_ADDRESSV = 14,
    D3DTSS_MAGFILTER = 16,
    D3DTSS_MINFILTER = 17,
    D3DTSS_MIPFILTER = 18,
};
constexpr DWORD kD3DTextureStageStateCount = 32;
constexpr DWORD kD3DTextureStages = 8;

// With both arguments at 0.5, MODULATE gives 0.25, MODULATE2X 0.5 and MODULATE4X 1.0. ADDSIGNED is
// arg1 + arg2 - 0.5, and SUBTRACT is arg1 - arg2. DISABLE as the colour operation ends the chain,
// so later stages are skipped too.
enum D3DTEXTUREOP : DWORD {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_SUBTRACT = 10,
};

constexpr DWORD D3DTA_DIFFUSE = 0x0;
constexpr DWORD D3DTA_CURRENT = 0x1;
constexpr DWORD D3DTA_TEXTURE = 0x2;
constexpr DWORD D3DTA_TFACTOR = 0x3;
constexpr DWORD D3DTA_SPECULAR = 0x4;
// The low four bits are a source number and the bits above are modifiers, so mask before
// comparing: D3DTA_TEXTURE | D3DTA_COMPLEMENT is 0x12, and 0x12 & 0xF is 2, the texture again.
constexpr DWORD D3DTA_SELECTMASK = 0xF;
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

enum D3DTEXTUREADDRESS : DWORD {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
};

enum D3DTEXTUREMAGFILTER : DWORD { D3DTFG_POINT = 1, D3DTFG_LINEAR = 2 };
enum D3DTEXTUREMINFILTER : DWORD { D3DTFN_POINT = 1, D3DTFN_LINEAR = 2 };
// The numbering differs from the two filters above: 2 means linear there but point here, so values
// must not be passed between them.
enum D3DTEXTUREMIPFILTER : DWORD { D3DTFP_NONE = 1, D3DTFP_POINT = 2, D3DTFP_LINEAR = 3 };

// Factors for source and destination, summed after multiplying. With SRCALPHA and INVSRCALPHA, a
// source of 200 at alpha 0.25 over 100 gives 50 + 75 = 125.
enum D3DBLEND : DWORD {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
};

// Names the winding that is thrown away. Front faces are clockwise, so D3DCULL_CCW is the one that
// hides back faces.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };

enum D3DCMPFUNC : DWORD {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DSHADEMODE : DWORD { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DFILLMODE : DWORD { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DMATERIALCOLORSOURCE : DWORD { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

constexpr DWORD D3DCLIPPLANE0 = 0x1;
constexpr DWORD kD3DMaxClipPlanes = 6;
constexpr DWORD kD3DMaxLights = 8;

// The type decides how many primitives a vertex count yields: six vertices make two triangles as a
// list but four as a strip or fan.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Flexible vertex format bits.
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_XYZRHW = 0x004;
// The position kind is a field, not separate switches: mask with this and compare the result with
// D3DFVF_XYZ or D3DFVF_XYZRHW. The latter marks vertices already in screen space, which skip
// transform and lighting.
constexpr DWORD D3DFVF_POSITION_MASK = 0x00E;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_RESERVED1 = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
// These bits hold a count of texture coordinate sets, not flags: (fvf & 0xF00) >> 8. Combining
// D3DFVF_TEX1 and D3DFVF_TEX2 gives 0x300, three sets rather than two.
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_VERTEX = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
// Every bit must match a field of D3DLVERTEX in order: 12 bytes of position, 4 reserved, 4
// diffuse, 4 specular and 8 of texture coordinates, 32 in all. Dropping the reserved bit would
// shift each later field by 4 bytes.
constexpr DWORD D3DFVF_LVERTEX = D3DFVF_XYZ | D3DFVF_RESERVED1 | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
constexpr DWORD D3DFVF_TLVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// The three vertex records of those formats.
struct D3DVERTEX {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
};
struct D3DLVERTEX {
    float x, y, z;
    DWORD dwReserved;
    D3DCOLOR color, specular;
    float tu, tv;
};
// Field order and size are the memory layout that D3DFVF_TLVERTEX describes, so a change here must
// be matched there. The fourth float, rhw, is the reciprocal of the homogeneous w.
struct D3DTLVERTEX {
    float sx, sy, sz, rhw;
    D3DCOLOR color, specular;
    float tu, tv;
};

constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

constexpr DWORD D3DDP_WAIT = 0x1;

struct D3DVERTEXBUFFERDESC {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwFVF;
    DWORD dwNumVertices;
};

constexpr DWORD D3DVBCAPS_SYSTEMMEMORY = 0x800;
constexpr DWORD D3DVBCAPS_WRITEONLY = 0x10000;
constexpr DWORD D3DVBCAPS_DONOTCLIP = 0x1;

class PLATFORM_API IDirect3DVertexBuffer7 : public IDXObject {
public:
    // The pointer handed out is for use until Unlock; finish writing and unlock before drawing
    // from the buffer.
    virtual HRESULT Lock(DWORD flags, void** data, DWORD* size) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetVertexBufferDesc(D3DVERTEXBUFFERDESC* desc) = 0;
};

class PLATFORM_API IDirect3D7 : public IDXObject {
public:
    virtual HRESULT CreateVertexBuffer(D3DVERTEXBUFFERDESC* desc, IDirect3DVertexBuffer7** out,
                                       DWORD flags) = 0;
};

class PLATFORM_API IDirect3DDevice7 : public IDXObject {
public:
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT7* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT7* viewport) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    // The texture is a texture surface from D3DX; null unbinds the stage.
    virtual HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture) = 0;
    virtual HRESULT GetTexture(DWORD stage, IDirectDrawSurface7** texture) = 0;
    virtual HRESULT SetLight(DWORD index, const D3DLIGHT7* light) = 0;
    virtual HRESULT GetLight(DWORD index, D3DLIGHT7* light) = 0;
    virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
    virtual HRESULT SetMaterial(const D3DMATERIAL7* material) = 0;
    virtual HRESULT GetMaterial(D3DMATERIAL7* material) = 0;
    // The plane (a, b, c, d) in world space; points with ax+by+cz+d >= 0 stay.
    virtual HRESULT SetClipPlane(DWORD index, const float* plane) = 0;
    virtual HRESULT GetClipPlane(DWORD index, float* plane) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices,
                                  DWORD vertexCount, DWORD flags) = 0;
    // The 16-bit indices reach at most 65536 vertices. The two counts are independent: a quad as a
    // triangle list has 4 vertices and 6 indices.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, DWORD fvf, const void* vertices,
                                         DWORD vertexCount, const WORD* indices, DWORD indexCount,
                                         DWORD flags) = 0;
    virtual HRESULT DrawPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer,
                                    DWORD startVertex, DWORD vertexCount, DWORD flags) = 0;
    virtual HRESULT DrawIndexedPrimitiveVB(D3DPRIMITIVETYPE type, IDirect3DVertexBuffer7* buffer,
                                           DWORD startVertex, DWORD vertexCount, const WORD* indices,
                                           DWORD indexCount, DWORD flags) = 0;
};

// Bytes per vertex of a flexible vertex format.
PLATFORM_API DWORD D3DFVFVertexSize(DWORD fvf);

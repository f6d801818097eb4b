// Row-vector maths of the D3DX stand-in against hand-built matrices.
#include <platform/d3dx.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Treats v as a row vector with an implied w of 1, so the fourth row of m is added as the
// translation. The resulting w is not computed, which limits the helper to affine matrices.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    return {v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41, v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42,
            v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43};
}

void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], 1e-5f) << i << "," << j;
}

D3DXMATRIX RotationX(float a)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // With row vectors, row two is the image of +y: it becomes (0, cos a, sin a), so a positive
    // angle turns +y towards +z. Swapping the two sine signs would turn it the other way.
    m._22 = std::cos(a), m._23 = std::sin(a), m._32 = -std::sin(a), m._33 = std::cos(a);
    return m;
}
D3DXMATRIX RotationY(float a)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = std::cos(a), m._13 = -std::sin(a), m._31 = std::sin(a), m._33 = std::cos(a);
    return m;
}
D3DXMATRIX RotationZ(float a)
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._11 = std::cos(a), m._12 = std::sin(a), m._21 = -std::sin(a), m._22 = std::cos(a);
    return m;
}

TEST(D3DXMath, MultiplyIsRowVectorOrderAndMayAlias)
{
    D3DXMATRIX t, r, tr, rt;
    D3DXMatrixTranslation(&t, 1, 2, 3);
    // After the translation the origin is at (1, 2, 3). The quarter turn then maps x to z and z to
    // -x, which gives (3, 2, -1).
    r = RotationY(1.5707963f);
    D3DXMatrixMultiply(&tr, &t, &r); // translate, then rotate
    D3DXMatrixMultiply(&rt, &r, &t);
    D3DXVECTOR3 p = Transform({0, 0, 0}, tr);
    EXPECT_NEAR(p.x, 3, 1e-5f);
    EXPECT_NEAR(p.y, 2, 1e-5f);
    EXPECT_NEAR(p.z, -1, 1e-5f);
    // Rotating first leaves the origin where it is, so only the translation shows and x is 1
    // rather than 3.
    p = Transform({0, 0, 0}, rt);
    EXPECT_NEAR(p.x, 1, 1e-5f);
    // The output is also the left operand. A multiply that wrote elements while still reading t
    // would differ from tr, which had its own output.
    D3DXMatrixMultiply(&t, &t, &r);
    ExpectNear(t, tr);
}

TEST(D3DXMath, YawPitchRollRollsFirstThenPitchesThenYaws)
{
    const float yaw = 0.7f, pitch = -0.4f, roll = 1.1f;
    D3DXQUATERNION q;
    D3DXQuaternionRotationYawPitchRoll(&q, yaw, pitch, roll);
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1, 1e-5f);
    D3DXMATRIX fromQ, expected, zx, rz = RotationZ(roll), rx = RotationX(pitch), ry = RotationY(yaw);
    D3DXMatrixRotationQuaternion(&fromQ, &q);
    // The left factor acts first on a row vector, so this is roll followed by pitch, and yaw is
    // appended on the next line.
    D3DXMatrixMultiply(&zx, &rz, &rx);
    D3DXMatrixMultiply(&expected, &zx, &ry);
    ExpectNear(fromQ, expected);
    // A yaw alone turns +z towards +x (left-handed, y up).
    D3DXQuaternionRotationYawPitchRoll(&q, 1.5707963f, 0, 0);
    D3DXMatrixRotationQuaternion(&fromQ, &q);
    D3DXVECTOR3 v = Transform({0, 0, 1}, fromQ);
    EXPECT_NEAR(v.x, 1, 1e-5f);
    EXPECT_NEAR(v.z, 0, 1e-5f);
}

TEST(D3DXMath, PlanesAndMirrors)
{
    D3DXPLANE plane;
    D3DXVECTOR3 point(11.5f, 0, 0), normal(-1, 0, 0);
    D3DXPlaneFromPointNormal(&plane, &point, &normal);
    EXPECT_FLOAT_EQ(plane.a, -1);
    EXPECT_FLOAT_EQ(plane.d, 11.5f);
    D3DXMATRIX mirror;
    D3DXMatrixReflect(&mirror, &plane);
    // The plane is -x + 11.5 = 0. The point at x = 3 lies 8.5 before it and lands 8.5 beyond it,
    // at 20.
    D3DXVECTOR3 p = Transform({3, 4, 5}, mirror);
    EXPECT_NEAR(p.x, 20, 1e-5f); // x -> 23 - x
    EXPECT_NEAR(p.y, 4, 1e-5f);
    EXPECT_NEAR(p.z, 5, 1e-5f);
    // The water plane y = 0, given unnormalised.
    D3DXPLANE water{0, 2, 0, 0};
    // The normal has length 2, so the reflection has to normalise it first. Used as it stands, it
    // would send y = 3 to 3 - 2 * 6 * 2 = -21 instead of -3.
    D3DXMatrixReflect(&mirror, &water);
    p = Transform({1, 3, 2}, mirror);
    EXPECT_NEAR(p.y, -3, 1e-5f);
    EXPECT_NEAR(p.x, 1, 1e-5f);
}

} // namespace

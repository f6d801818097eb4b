// Row-vector matrix, quaternion and plane helpers.
#include <platform/d3dx.h>

#include <cmath>

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    *out = D3DXMATRIX();
    out->_11 = out->_22 = out->_33 = out->_44 = 1.0f;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    // out may alias a or b.
    D3DXMATRIX r;
    // The product applies a first and b second to a row vector, so world times view goes in as a =
    // world, b = view.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z)
{
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

// Expects a unit quaternion, since nothing here normalises it. With z = w = 0.7071 (a quarter turn
// about z), _11 becomes 0, _12 becomes 1 and _21 becomes -1, so the x axis lands on y.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q)
{
    float x = q->x, y = q->y, z = q->z, w = q->w;
    D3DXMatrixIdentity(out);
    out->_11 = 1 - 2 * (y * y + z * z);
    out->_12 = 2 * (x * y + z * w);
    out->_13 = 2 * (x * z - y * w);
    out->_21 = 2 * (x * y - z * w);
    out->_22 = 1 - 2 * (x * x + z * z);
    out->_23 = 2 * (y * z + x * w);
    out->_31 = 2 * (x * z + y * w);
    out->_32 = 2 * (y * z - x * w);
    out->_33 = 1 - 2 * (x * x + y * y);
    return out;
}

// Half angles go in because a quaternion turns by twice its stored angle. The product turns by
// roll about z first, then pitch about x, then yaw about y.
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll)
{
    float sy = std::sin(yaw * 0.5f), cy = std::cos(yaw * 0.5f);
    float sp = std::sin(pitch * 0.5f), cp = std::cos(pitch * 0.5f);
    float sr = std::sin(roll * 0.5f), cr = std::cos(roll * 0.5f);
    out->x = cy * sp * cr + sy * cp * sr;
    out->y = sy * cp * cr - cy * sp * sr;
    out->z = cy * cp * sr - sy * sp * cr;
    out->w = cy * cp * cr + sy * sp * sr;
    return out;
}

// d makes the plane equation zero at the point: point (0, 5, 0) with normal (0, 1, 0) gives d =
// -5. The normal is stored at its given length.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal)
{
    out->a = normal->x;
    out->b = normal->y;
    out->c = normal->z;
    out->d = -(point->x * normal->x + point->y * normal->y + point->z * normal->z);
    return out;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane)
{
    float len = std::sqrt(plane->a * plane->a + plane->b * plane->b + plane->c * plane->c);
    // A plane with a zero normal gets inv 0, which leaves the result as the identity instead of
    // dividing by zero.
    float inv = len > 0 ? 1.0f / len : 0.0f;
    float n[3] = {plane->a * inv, plane->b * inv, plane->c * inv};
    // d must shrink by the same factor as the normal, or the plane would move.
    float d = plane->d * inv;
    D3DXMatrixIdentity(out);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            out->m[i][j] -= 2 * n[i] * n[j];
        // For the plane y = 5 (n.y = 1, d = -5) this row holds 10 and _22 is -1, so y = 7 maps to
        // -7 + 10 = 3.
        out->m[3][i] = -2 * d * n[i];
    }
    return out;
}

/*
 * Keeps a node's place as a position, a direction and a normal, and derives the world matrix and
 * its inverse from them. Setters and rotations change those vectors and end in Changed(), which
 * rebuilds the world matrix at once, or marks both matrices stale while holdCount is above zero.
 * The inverse waits for the next world-to-local call. Code that reads a matrix has to check the
 * stale flags first, as the conversion methods do. Points are row vectors, so in a matrix product
 * the left factor acts first.
 */
#include "scene/SceneNode.h"

#include "engine/Config.h"
#include "engine/Device.h"

#include <cmath>
#include <cstring>

int CSceneNode::counter = 0;

D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DVECTOR Normalized(const D3DVECTOR& v)
{
    // Vectors of length 0.001 or less come back unchanged, which avoids dividing by almost
    // nothing, so the result need not have unit length.
    float l2 = Dot(v, v);
    if (l2 <= 0.000001f)
        return v;
    float l = std::sqrt(l2);
    return {v.x / l, v.y / l, v.z / l};
}

namespace {

// R . v with R the row-major 3 x 3 r.
D3DVECTOR Apply(const float r[3][3], const D3DVECTOR& v)
{
    return {r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z, r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
            r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z};
}

// The axis must have unit length, as nothing here normalises it. With Apply, a quarter turn about
// (0, 1, 0) takes (0, 0, 1) to (1, 0, 0).
void AxisAngle(float ax, float ay, float az, float angle, float r[3][3])
{
    float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    r[0][0] = ax * ax + (1 - ax * ax) * c;
    r[0][1] = ax * ay * t - az * s;
    r[0][2] = ax * az * t + ay * s;
    r[1][0] = ax * ay * t + az * s;
    r[1][1] = ay * ay + (1 - ay * ay) * c;
    r[1][2] = ay * az * t - ax * s;
    r[2][0] = ax * az * t - ay * s;
    r[2][1] = ay * az * t + ax * s;
    r[2][2] = az * az + (1 - az * az) * c;
}

D3DVECTOR Transform(const D3DMATRIX& m, float x, float y, float z, float w)
{
    return {x * m._11 + y * m._21 + z * m._31 + w * m._41, x * m._12 + y * m._22 + z * m._32 + w * m._42,
            x * m._13 + y * m._23 + z * m._33 + w * m._43};
}

} // namespace

CSceneNode::CSceneNode() : id(counter++)
{
    world = inverseWorld = rotation = translation = scale = IdentityMatrix;
}

bool CSceneNode::Load(CConfig* config, const char* section)
{
    std::strncpy(name, section, sizeof name - 1);
    name[sizeof name - 1] = 0;
    float v[3];
    config->GetVec3(section, "position", v, 0, 0, 0);
    position = {v[0], v[1], v[2]};
    config->GetVec3(section, "direction", v, 0, 0, 1);
    direction = {v[0], v[1], v[2]};
    config->GetVec3(section, "normal", v, 0, 1, 0);
    normal = {v[0], v[1], v[2]};
    Changed();
    return true;
}

void CSceneNode::SetPosition(float x, float y, float z)
{
    position = {x, y, z};
    Changed();
}

void CSceneNode::SetDirection(float x, float y, float z)
{
    direction = {x, y, z};
    Changed();
}

void CSceneNode::SetNormal(float x, float y, float z)
{
    normal = {x, y, z};
    Changed();
}

void CSceneNode::Changed()
{
    // A held node can take many changes for one rebuild; the first conversion that needs a matrix
    // does it.
    if (holdCount > 0) {
        worldStale = true;
        inverseStale = true;
        return;
    }
    UpdateWorldMatrix();
}

void CSceneNode::UpdateWorldMatrix()
{
    rotation = IdentityMatrix;
    translation = IdentityMatrix;
    translation._41 = position.x;
    translation._42 = position.y;
    translation._43 = position.z;
    // direction and normal go into the matrix as they are and just the right axis is normalised,
    // so for a pure rotation both need unit length and a right angle between them. Direction (0,
    // 0, 1) with normal (0, 1, 0) gives right (1, 0, 0), the identity.
    D3DVECTOR right = Normalized(Cross(normal, direction));
    rotation._11 = right.x;
    rotation._12 = right.y;
    rotation._13 = right.z;
    rotation._21 = normal.x;
    rotation._22 = normal.y;
    rotation._23 = normal.z;
    rotation._31 = direction.x;
    rotation._32 = direction.y;
    rotation._33 = direction.z;
    D3DXMatrixMultiply(&world, &rotation, &translation);
    if (scalingOn) {
        // Scale on the left acts in local axes, before rotation and translation. At position (5,
        // 0, 0), unrotated, with scale 2, local (1, 0, 0) lands on (7, 0, 0); the other order
        // would double the position too.
        D3DXMATRIX rt = world;
        D3DXMatrixMultiply(&world, &scale, &rt);
    }
    worldStale = false;
    inverseStale = true;
}

void CSceneNode::UpdateInverseMatrix()
{
    if (worldStale)
        UpdateWorldMatrix();
    inverseWorld = IdentityMatrix;
    const D3DMATRIX& w = world;
    float a = w._11, b = w._12, c = w._13, d = w._21, e = w._22, f = w._23, g = w._31, h = w._32, i = w._33;
    // Cofactors over the determinant invert the upper 3 x 3. When the determinant is about zero
    // the identity stays, and the inverse then just subtracts the position.
    float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    // A normal along the direction leaves no right axis: nothing to invert.
    if (std::fabs(det) > 1e-12f) {
        float k = 1 / det;
        inverseWorld._11 = (e * i - f * h) * k;
        inverseWorld._12 = (c * h - b * i) * k;
        inverseWorld._13 = (b * f - c * e) * k;
        inverseWorld._21 = (f * g - d * i) * k;
        inverseWorld._22 = (a * i - c * g) * k;
        inverseWorld._23 = (c * d - a * f) * k;
        inverseWorld._31 = (d * h - e * g) * k;
        inverseWorld._32 = (b * g - a * h) * k;
        inverseWorld._33 = (a * e - b * d) * k;
    }
    // The inverse has to undo the translation before the rest, so its last row is the negated
    // position carried through the inverted 3 x 3.
    D3DVECTOR t = Transform(inverseWorld, -w._41, -w._42, -w._43, 0);
    inverseWorld._41 = t.x;
    inverseWorld._42 = t.y;
    inverseWorld._43 = t.z;
    inverseStale = false;
}

void CSceneNode::RotateAboutAxis(float x, float y, float z, float angle)
{
    float r[3][3];
    AxisAngle(x, y, z, angle, r);
    direction = Apply(r, direction);
    normal = Apply(r, normal);
    Changed();
}

void CSceneNode::RotateAbout(int kind, float angle)
{
    D3DVECTOR axis;
    switch (kind) {
    case 0:
        // This points opposite to the right axis of the world matrix, which is normal x direction,
        // so a positive angle turns the other way about that axis.
        axis = Cross(direction, normal);
        break;
    case 1:
        axis = normal;
        break;
    case 2:
        axis = Cross(direction, D3DVECTOR{0, 1, 0});
        break;
    case 3:
        axis = {0, 1, 0};
        break;
    case 4:
        axis = direction;
        break;
    default:
        return;
    }
    RotateAboutAxis(axis.x, axis.y, axis.z, angle);
}

void CSceneNode::RotateAboutLine(const D3DVECTOR& axis, const D3DVECTOR& point, float angle)
{
    float r[3][3];
    AxisAngle(axis.x, axis.y, axis.z, angle, r);
    direction = Apply(r, direction);
    normal = Apply(r, normal);
    // The position circles the line: it is turned as an offset from point and then put back, by
    // the same matrix that turns the orientation.
    D3DVECTOR p = Apply(r, D3DVECTOR{position.x - point.x, position.y - point.y, position.z - point.z});
    position = {point.x + p.x, point.y + p.y, point.z + p.z};
    Changed();
}

bool CSceneNode::RotateEuler(float x, float y, float z)
{
    float sx = std::sin(x / 2), cx = std::cos(x / 2), sy = std::sin(y / 2), cy = std::cos(y / 2);
    float sz = std::sin(z / 2), cz = std::cos(z / 2);
    float qx = sx * cy * cz - cx * sy * sz, qy = cx * sy * cz + sx * cy * sz;
    float qz = cx * cy * sz - sx * sy * cz, qw = cx * cy * cz + sx * sy * sz;
    float r[3][3] = {
        {1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - qz * qw), 2 * (qx * qz + qy * qw)},
        {2 * (qx * qy + qz * qw), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - qx * qw)},
        {2 * (qx * qz - qy * qw), 2 * (qy * qz + qx * qw), 1 - 2 * (qx * qx + qy * qy)},
    };
    // Components taken in reverse order, as the program has it.
    auto turn = [&](D3DVECTOR& v) {
        // Swapping x and z around the matrix exchanges the roles of those angles: x = 90 degrees
        // alone takes (1, 0, 0) to (0, -1, 0), a turn about the z axis.
        D3DVECTOR t = Apply(r, D3DVECTOR{v.z, v.y, v.x});
        v = {t.z, t.y, t.x};
    };
    turn(direction);
    turn(normal);
    Changed();
    return true;
}

bool CSceneNode::SetScale(float sx, float sy, float sz)
{
    scale = IdentityMatrix;
    scale._11 = sx;
    scale._22 = sy;
    scale._33 = sz;
    // Factors within 0.0001 of 1 on all three axes count as no scaling, which saves
    // UpdateWorldMatrix a product.
    scalingOn = std::fabs(sx - 1) > 0.0001f || std::fabs(sy - 1) > 0.0001f || std::fabs(sz - 1) > 0.0001f;
    Changed();
    return true;
}

D3DVECTOR CSceneNode::LocalToWorldPoint(float x, float y, float z)
{
    if (worldStale)
        UpdateWorldMatrix();
    return Transform(world, x, y, z, 1);
}

D3DVECTOR CSceneNode::LocalToWorldVector(float x, float y, float z)
{
    if (worldStale)
        UpdateWorldMatrix();
    // A w of 0 leaves out the translation, but scaling still applies, so a unit vector may come
    // back longer or shorter.
    return Transform(world, x, y, z, 0);
}

D3DVECTOR CSceneNode::WorldToLocalPoint(float x, float y, float z)
{
    if (inverseStale || worldStale)
        UpdateInverseMatrix();
    return Transform(inverseWorld, x, y, z, 1);
}

D3DVECTOR CSceneNode::WorldToLocalVector(float x, float y, float z)
{
    if (inverseStale || worldStale)
        UpdateInverseMatrix();
    return Transform(inverseWorld, x, y, z, 0);
}

bool CSceneNode::LookAt(CSceneNode* other)
{
    // The other node's position field is read directly; it is current even while that node's
    // matrices are stale.
    D3DVECTOR t = Normalized(WorldToLocalPoint(other->position.x, other->position.y, other->position.z));
    if (t.x == direction.x && t.y == direction.y && t.z == direction.z)
        return true;
    D3DVECTOR c = Cross(normal, t);
    float k = Dot(Cross(normal, direction), c);
    D3DVECTOR n = normal;
    if (k != 1.0f && k != -1.0f)
        n = Normalized(Cross(direction, c));
    direction = t;
    normal = n;
    Changed();
    return true;
}

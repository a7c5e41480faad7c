#include "camera/view_volume.h"

#include <cmath>

ViewVolume::ViewVolume(const float* modelView, const float* projection) {
    // clip = projection * modelView, in double so that the planes carry no
    // more rounding than the matrices themselves; element (r, k) at 4k + r.
    double clip[16];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += static_cast<double>(projection[4 * k + row]) *
                       static_cast<double>(modelView[4 * column + k]);
            }
            clip[4 * column + row] = sum;
        }
    }
    for (int i = 0; i < 16; ++i) {
        modelView_[i] = modelView[i];
    }
    // A perspective as gluPerspective makes it: w = -z, z' = p10 z + p14,
    // which puts the near plane at p14 / (p10 - 1) and the far one at
    // p14 / (p10 + 1).
    const float* p = projection;
    const bool perspective = p[2] == 0.0f && p[3] == 0.0f && p[6] == 0.0f && p[7] == 0.0f && p[11] == -1.0f &&
                             p[15] == 0.0f && p[8] == 0.0f && p[9] == 0.0f;
    if (perspective) {
        const double nearPlane = p[14] / (static_cast<double>(p[10]) - 1.0);
        const double farPlane = p[14] / (static_cast<double>(p[10]) + 1.0);
        if (std::isfinite(nearPlane) && std::isfinite(farPlane) && nearPlane > 0.0 && farPlane > nearPlane) {
            nearPlane_ = nearPlane;
            farPlane_ = farPlane;
        }
    }
    // -w <= x, y, z <= w: row 3 plus or minus rows 0, 1 and 2.
    for (int axis = 0; axis < 3; ++axis) {
        for (int side = 0; side < 2; ++side) {
            const double sign = side == 0 ? 1.0 : -1.0;
            Plane& plane = planes_[2 * axis + side];
            plane.a = clip[3] + sign * clip[axis];
            plane.b = clip[7] + sign * clip[4 + axis];
            plane.c = clip[11] + sign * clip[8 + axis];
            plane.d = clip[15] + sign * clip[12 + axis];
            const double length = std::sqrt(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c);
            plane.usable = std::isfinite(length) && std::isfinite(plane.d) && length > 0.0;
            if (plane.usable) {
                plane.a /= length;
                plane.b /= length;
                plane.c /= length;
                plane.d /= length;
            }
        }
    }
}

bool ViewVolume::excludesSphere(Vector3 centre, float radius, float margin) const {
    const double reach = static_cast<double>(radius) + static_cast<double>(margin);
    for (const Plane& plane : planes_) {
        if (!plane.usable) {
            continue;
        }
        const double distance = plane.a * centre.x + plane.b * centre.y + plane.c * centre.z + plane.d;
        // A NaN distance fails the test and excludes nothing.
        if (distance < -reach) {
            return true;
        }
    }
    return false;
}

ViewVolume::SeenSphere ViewVolume::see(Vector3 centre, float radius, float inner) const {
    const double* m = modelView_;
    const double x = m[0] * centre.x + m[4] * centre.y + m[8] * centre.z + m[12];
    const double y = m[1] * centre.x + m[5] * centre.y + m[9] * centre.z + m[13];
    const double z = m[2] * centre.x + m[6] * centre.y + m[10] * centre.z + m[14];
    SeenSphere seen;
    seen.distance = std::sqrt(x * x + y * y + z * z);
    seen.depth = -z;
    seen.radius = radius;
    seen.inner = inner;
    if (seen.distance > 0.0) {
        seen.x = x / seen.distance;
        seen.y = y / seen.distance;
        seen.z = z / seen.distance;
    }
    return seen;
}

double ViewVolume::depthSlack(double depth, float margin) const {
    // A step of a 24-bit depth buffer at this depth is about
    // depth^2 / near / 2^24; this is over six steps of a 16-bit one, beyond
    // the rounding of the depth's interpolation across a triangle.
    return margin + depth * depth / nearPlane_ * 1e-4;
}

bool ViewVolume::hides(const SeenSphere& front, const SeenSphere& back, float margin) const {
    if (nearPlane_ <= 0.0) {
        return false;
    }
    // Front must be drawn whole: nothing of it cut away by the near or the
    // far plane, where back could show through.
    if (!(front.depth - front.radius > nearPlane_ + margin &&
          front.depth + front.radius < farPlane_ - margin)) {
        return false;
    }
    const double backRadius = back.radius + margin;
    if (!(back.distance > backRadius) || !(front.inner > 0.0) || !(front.distance > front.inner)) {
        return false;
    }
    // Every ray within the cone of front's inner sphere enters front no
    // farther than front's centre, so at a depth no greater than that;
    // back's nearest depth must lie beyond it by more than the depth
    // buffer can round away.
    const double slack = depthSlack(back.depth, margin);
    if (!(back.depth - backRadius > front.distance + slack)) {
        return false;
    }
    // Back's cone inside front's: the angle between the centres plus back's
    // half-angle within front's half-angle.
    const double cosine = front.x * back.x + front.y * back.y + front.z * back.z;
    const double between = std::acos(std::fmax(-1.0, std::fmin(1.0, cosine)));
    const double frontAngle = std::asin(front.inner / front.distance);
    const double backAngle = std::asin(backRadius / back.distance);
    return between + backAngle < frontAngle - margin * 1e-3;
}

bool ViewVolume::mayTie(const SeenSphere& a, const SeenSphere& b, float margin) const {
    if (nearPlane_ <= 0.0) {
        return true;
    }
    const double aRadius = a.radius + margin;
    const double bRadius = b.radius + margin;
    const double slack = depthSlack(std::fmax(a.depth, b.depth) + std::fmax(aRadius, bRadius), margin);
    if (a.depth + aRadius + slack < b.depth - bRadius || b.depth + bRadius + slack < a.depth - aRadius) {
        return false;
    }
    if (!(a.distance > aRadius) || !(b.distance > bRadius)) {
        return true;
    }
    // The cones touch when the angle between the centres is below the sum
    // of the half-angles: cos(between) > cos(alpha + beta), each half-angle
    // within a quarter turn so that the sum is within a half.
    const double aSine = aRadius / a.distance;
    const double bSine = bRadius / b.distance;
    const double aCosine = std::sqrt(1.0 - aSine * aSine);
    const double bCosine = std::sqrt(1.0 - bSine * bSine);
    const double sumCosine = aCosine * bCosine - aSine * bSine;
    const double between = a.x * b.x + a.y * b.y + a.z * b.z;
    // The margin covers the rounding of the directions.
    return !(between < sumCosine - 1e-6);
}

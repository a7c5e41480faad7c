/*
 * Defines the shared constant vectors and the affine point transform, whose translation comes from
 * m[12], m[13] and m[14].
 */
#include "math/vector3.h"

#include <cmath>

const Vector3 unitX(1.0f, 0.0f, 0.0f);
const Vector3 unitY(0.0f, 1.0f, 0.0f);
const Vector3 zeroVector(0.0f, 0.0f, 0.0f);

Vector3 Vector3::transform(const float* m) const {
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

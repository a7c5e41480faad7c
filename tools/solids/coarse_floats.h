#pragma once

#include <cstddef>
#include <ostream>

#include "math/vector3.h"

// Triangles with a coordinate where floats are spaced wider than the
// simulation's epsilon (from ±16384 for an epsilon of 0.001): the sweeps'
// epsilon is finer than a float there, so a ball's contacts are rounded away
// or overshot. Corners as the program holds them, y lifted.
class CoarseFloats {
public:
    CoarseFloats();

    void add(const Vector3& a, const Vector3& b, const Vector3& c);

    // The warning line, or nothing where no triangle is that far out.
    void warn(std::ostream& out) const;

    // The first power of two from which the gap between neighbouring floats
    // is wider than `epsilon`.
    static float from(float epsilon);

private:
    float epsilon_;
    float limit_;
    std::size_t far_ = 0;
    float farthest_ = 0.0f;
};

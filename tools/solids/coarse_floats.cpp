/*
 * The constructor fixes the limit once from the physics epsilon; add() then tallies triangles
 * against it, and warn() reports the tally so far, so it belongs after the last add().
 */
#include "coarse_floats.h"

#include <algorithm>
#include <cmath>

#include "physics/physics_settings.h"

// limit_ is computed from epsilon_, so epsilon_ must stay declared first.
CoarseFloats::CoarseFloats() : epsilon_(PhysicsSettings().epsilon), limit_(from(epsilon_)) {}

float CoarseFloats::from(float epsilon) {
    float from = 1.0f;
    // The gap only changes at powers of two, so testing those suffices: for 0.001, 8192 has a gap
    // of about 0.00098 and passes, 16384 has 0.00195 and stops.
    while (std::nextafter(from, INFINITY) - from <= epsilon) {
        from *= 2.0f;
    }
    return from;
}

void CoarseFloats::add(const Vector3& a, const Vector3& b, const Vector3& c) {
    bool beyond = false;
    for (const Vector3* corner : {&a, &b, &c}) {
        for (int axis = 0; axis < 3; ++axis) {
            farthest_ = std::max(farthest_, std::fabs((*corner)[axis]));
            beyond = beyond || std::fabs((*corner)[axis]) >= limit_;
        }
    }
    // Once per triangle, however many corners lie beyond.
    far_ += beyond ? 1 : 0;
}

void CoarseFloats::warn(std::ostream& out) const {
    if (far_ > 0) {
        out << "warning: " << far_ << " triangles have coordinates beyond +/-" << limit_ << " (up to "
            << farthest_ << "), where floats are spaced wider than the simulation's epsilon " << epsilon_
            << ": collisions there lose precision\n";
    }
}

/*
 * Runs the simulation through an owned Stepper and offers single sweep tests and contact merging
 * that fill in this object's epsilon. Those helpers are const and hand their results back as plain
 * floats and out parameters.
 */
#include "physics/physics_settings.h"

#include <cstdlib>
#include <ctime>

#include "physics/ball.h"
#include "physics/step_observer.h"
#include "physics/stepper.h"

// stepper_ is declared last, so every setting has its value before the Stepper is handed *this.
PhysicsSettings::PhysicsSettings()
    : gravity(0.0f, -98.0f, 0.0f),
      restSpeed(2.0f),
      epsilon(0.001f),
      steepCosine(0.5f),
      steepRestitution(0.6f),
      glancingRestitution(0.9f),
      paused(false),
      restitution(0.0f),
      stepper_(std::make_unique<Stepper>(*this)) {
    // clock() counts processor time, not time of day, so two runs arriving at the same tick draw
    // the same numbers.
    std::srand(static_cast<unsigned>(std::clock()));
}

// Defined here because unique_ptr needs the complete Stepper to delete it.
PhysicsSettings::~PhysicsSettings() = default;

void PhysicsSettings::simulate(const std::vector<Ball*>& balls, const OctreeNode* octreeRoot, double dt) {
    if (paused) {
        return;
    }
    stepper_->step(balls, octreeRoot, dt);
}

float PhysicsSettings::sweepFace(Vector3 p0, Vector3 p1, float radius, const Triangle& triangle,
                                 Vector3 n) const {
    // The :: is needed, since the member of the same name hides the free function.
    return ::sweepFace(p0, p1, radius, triangle, n, epsilon).time;
}

float PhysicsSettings::sweepEdge(Vector3 p0, Vector3 p1, float radius, const Vector3& edgeEnd,
                                 const float* edgeRows, Vector3 n) const {
    return ::sweepEdge(p0, p1, radius, edgeEnd, edgeRows, n, epsilon).time;
}

float PhysicsSettings::sweepPoint(Vector3 p0, Vector3 p1, float radius, const Vector3& point,
                                  Vector3 n) const {
    return ::sweepPoint(p0, p1, radius, point, n, epsilon).time;
}

float PhysicsSettings::sweepBall(Vector3 p0, Vector3 p1, float radius, const Ball& other,
                                 Vector3& normalOut) const {
    const Vector3 centre = other.position();
    const SweepResult result = ::sweepBall({p0, p1, radius}, centre, other.radius, epsilon);
    normalOut = p0 - centre;
    normalOut.normalize();
    return result.time;
}

void PhysicsSettings::keepNearest(float t, float& best, const Vector3& candidate, Vector3& sum) const {
    // With epsilon 0.001 and best 0.5, a t of 0.5005 adds candidate to sum and leaves best; 0.4
    // replaces both.
    EarliestContact contact(epsilon);
    contact.time = best;
    contact.normalSum = sum;
    contact.keep(t, candidate);
    best = contact.time;
    sum = contact.normalSum;
}

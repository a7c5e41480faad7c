#pragma once

#include <vector>

#include "math/vector3.h"

class Ball;
class OctreeNode;
class Triangle;

// Smallest root of a t^2 + b t + c in [0, 1], else 1.
float smallestRoot(float a, float b, float c);

class PhysicsSettings {
public:
    // Seeds rand() once with the clock.
    PhysicsSettings();

    // Moves, bounces, rests and puts back every ball by dt seconds; nothing
    // while paused. Adds or removes no ball.
    void simulate(std::vector<Ball*> balls, const OctreeNode* octreeRoot, double dt);

    // Contact times in [0, 1] of the straight motion P0 -> P1; 1 is no contact.
    float sweepFace(Vector3 p0, Vector3 p1, float radius, const Triangle& triangle, Vector3 n) const;
    float sweepEdge(Vector3 p0, Vector3 p1, float radius, const Vector3& edgeEnd, const float* edgeFrame,
                    Vector3 n) const;
    float sweepPoint(Vector3 p0, Vector3 p1, float radius, const Vector3& point, Vector3 n) const;
    float sweepBall(Vector3 p0, Vector3 p1, float radius, const Ball& other, Vector3& normalOut) const;
    void keepNearest(float t, float& best, const Vector3& candidate, Vector3& sum) const;

    Vector3 gravity;
    float restSpeed;
    float epsilon;
    float steepCosine;
    float steepRestitution;
    float glancingRestitution;
    bool paused;
    float restitution;
};

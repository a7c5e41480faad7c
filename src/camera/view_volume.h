#pragma once

#include "math/vector3.h"

// The six planes that bound what a projection shows, in the coordinates of
// the model-view matrix's input (the level's, for the camera's view). Built
// from the two column-major matrices as GL holds them: a point p shows only
// if the clip coordinates projection * modelView * p lie within -w..w on
// every axis, and each bound is one plane of p.
class ViewVolume {
public:
    // A volume that excludes nothing.
    ViewVolume() = default;
    ViewVolume(const float* modelView, const float* projection);

    // True when every point within radius of centre lies more than margin
    // outside one of the planes, so that nothing of the sphere can show.
    // False whenever that is not sure: a plane of non-finite or zero
    // numbers excludes nothing.
    bool excludesSphere(Vector3 centre, float radius, float margin) const;

    // A sphere as the eye sees it: the cone from the eye that holds it.
    struct SeenSphere {
        // Unit direction from the eye to the centre, in eye coordinates.
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        // From the eye to the centre, and the centre's depth along the view.
        double distance = 0.0;
        double depth = 0.0;
        // All of the drawn sphere lies within radius of the centre, and it
        // holds all of the sphere of radius inner (a tessellated sphere:
        // its corners on the one, its faces outside the other).
        double radius = 0.0;
        double inner = 0.0;
    };
    SeenSphere see(Vector3 centre, float radius, float inner) const;

    // True when every ray from the eye that meets back (grown by margin)
    // first passes through front, well nearer: front, whole between the
    // near and the far plane, then covers every pixel that back could
    // cover with a depth that is smaller beyond any rounding, so that back
    // adds nothing to the picture whatever the order of the two. False
    // whenever that is not sure, and always for a projection that is not
    // a plain perspective (the near and far planes then are not known).
    bool hides(const SeenSphere& front, const SeenSphere& back, float margin) const;

    // False when no pixel can hold a point of each sphere (grown by margin)
    // at the same depth in the depth buffer: their cones from the eye are
    // apart, or their depths are apart by more than any rounding. Then the
    // order in which the two are drawn does not change the picture. True
    // whenever that is not sure, and always for a projection that is not a
    // plain perspective.
    bool mayTie(const SeenSphere& a, const SeenSphere& b, float margin) const;

private:
    // How far apart two depths must be so that the depth buffer cannot
    // round them to one value, around this depth.
    double depthSlack(double depth, float margin) const;

    struct Plane {
        // a x + b y + c z + d, with (a, b, c) of unit length: the distance
        // of (x, y, z) on the inner side, negative outside.
        double a = 0.0;
        double b = 0.0;
        double c = 0.0;
        double d = 0.0;
        bool usable = false;
    };
    static constexpr int planeCount = 6;
    Plane planes_[planeCount];
    // The model-view matrix, column-major, and the clipping distances of a
    // perspective projection (nearPlane_ 0: not one).
    double modelView_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double nearPlane_ = 0.0;
    double farPlane_ = 0.0;
};

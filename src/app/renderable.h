#pragma once

#include "math/vector3.h"

// Everything that the frame draws once per frame: the balls and the level's
// surfaces. Both arguments come by value from the scene.
class Renderable {
public:
    virtual ~Renderable() = default;
    virtual void draw(Vector3 lightPosition, int frameNumber) = 0;
};

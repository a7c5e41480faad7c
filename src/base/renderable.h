#pragma once

// Vector3 is only named here: this bottom module includes no other, and
// whoever overrides or calls draw includes math/vector3.h.
class Vector3;

// Everything that the frame draws once per frame: the balls and the level's
// surfaces. Both arguments come by value from the scene.
class Renderable {
public:
    virtual ~Renderable() = default;
    virtual void draw(Vector3 lightPosition, int frameNumber) = 0;
};

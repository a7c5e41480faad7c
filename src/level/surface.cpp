#include "level/surface.h"

#include <algorithm>

// The render library installs the GL painter; the core alone draws nothing,
// so that its tests and tools need no GL context.
Surface::Painter Surface::painter_ = nullptr;

void Surface::setColour(float red, float green, float blue, float alpha) {
    colour[0] = red;
    colour[1] = green;
    colour[2] = blue;
    colour[3] = alpha;
}

void Surface::addTriangle(Triangle* triangle) {
    if (std::find(triangles.begin(), triangles.end(), triangle) == triangles.end()) {
        triangles.push_back(triangle);
    }
}

void Surface::draw(Vector3 /*lightPosition*/, int frameNumber) {
    if (painter_ != nullptr) {
        painter_(*this, frameNumber);
    }
}

/*
 * Keeps each triangle pointer at most once in a surface's list and hands drawing to one painter
 * shared by all surfaces, so replacing it changes how every one of them draws.
 */
#include "level/surface.h"

#include <algorithm>

Surface::Painter* Surface::painter_ = nullptr;

void Surface::installPainter(Painter* painter) { painter_ = painter; }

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
        painter_->draw(*this, frameNumber);
    }
}

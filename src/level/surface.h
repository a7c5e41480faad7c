#pragma once

#include <vector>

#include "base/renderable.h"
#include "math/vector3.h"

class Triangle;

// One drawable surface of the level: a material colour and the triangles
// listed under it in the level file. The triangles belong to the level, not
// to the surface. Copies share the display list and the triangle pointers.
class Surface : public Renderable {
public:
    Surface() = default;
    Surface(const Surface&) = default;
    Surface(Surface&&) noexcept = default;
    Surface& operator=(const Surface&) = default;
    Surface& operator=(Surface&&) noexcept = default;
    // Releases the list's storage only: neither the triangles nor the display list.
    ~Surface() override = default;

    void setColour(float red, float green, float blue, float alpha);
    // Appends the triangle unless the list already holds the same pointer.
    // The search is linear in the list.
    void addTriangle(Triangle* triangle);

    // Frame 0 records the display list while drawing it; every later frame
    // replays it. A surface first drawn after frame 0 calls list 0 and so
    // draws nothing. Headless (no painter installed) it does nothing at all.
    void draw(Vector3 lightPosition, int frameNumber) override;

    // Makes draw() use OpenGL. Defined in the render library; called once,
    // before the first frame, with a current GL context.
    static void installPainter();

    unsigned displayList = 0;
    // Red, green, blue, alpha, as the level file gives them.
    float colour[4] = {};
    std::vector<Triangle*> triangles;

private:
    using Painter = void (*)(Surface& surface, int frameNumber);
    static Painter painter_;
};

#pragma once

#include <cstddef>
#include <vector>

#include "base/renderable.h"
#include "math/vector3.h"

class Triangle;

// One drawable surface of the level: a material colour and the triangles
// listed under it in the level file. The triangles belong to the level, not
// to the surface. Copies share the display list and the triangle pointers.
class Surface : public Renderable {
public:
    // What draws surfaces: the render library's glSurfacePainter()
    // (level/surface_draw.h), installed by the scene, or a test's. Without one, as in the tools and the
    // tests, a surface draws nothing and needs no GL context.
    class Painter {
    public:
        virtual ~Painter() = default;
        virtual void draw(Surface& surface, int frameNumber) = 0;
        // Called by the scene around one frame's surfaces (count of them, all
        // drawn in list order between the two calls). A draw outside such a
        // pair is complete in itself.
        virtual void beginFrame(std::size_t /*count*/, int /*frameNumber*/) {}
        virtual void endFrame() {}
    };
    // For every surface's next draw; null for none. Not owned.
    static void installPainter(Painter* painter);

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

    // Draws through the installed painter; the light position is ignored.
    void draw(Vector3 lightPosition, int frameNumber) override;

    unsigned displayList = 0;
    // Red, green, blue, alpha, as the level file gives them.
    float colour[4] = {};
    std::vector<Triangle*> triangles;

private:
    static Painter* painter_;
};

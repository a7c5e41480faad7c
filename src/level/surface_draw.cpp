#include "level/surface_draw.h"

#include <GL/gl.h>

#include "level/triangle.h"

namespace {

class GlSurfacePainter : public Surface::Painter {
public:
    void draw(Surface& surface, int frameNumber) override;
};

void GlSurfacePainter::draw(Surface& surface, int frameNumber) {
    if (frameNumber != 0) {
        glCallList(surface.displayList);
        return;
    }
    // Drawn now and recorded at the same time; the material is part of the
    // list, so every replay sets it again.
    surface.displayList = glGenLists(1);
    glNewList(surface.displayList, GL_COMPILE_AND_EXECUTE);
    drawSurfaceCommands(surface);
    glEndList();
}

}  // namespace

void drawSurfaceCommands(const Surface& surface) {
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, surface.colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, surface.colour);
    for (const Triangle* triangle : surface.triangles) {
        // Each triangle has its own begin/end pair, and all three corners
        // carry the face normal.
        const Vector3 normal = triangle->normal();
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 3; ++i) {
            const Vector3* corner = triangle->vertex(i);
            glNormal3f(normal.x, normal.y, normal.z);
            glVertex3f(corner->x, corner->y, corner->z);
        }
        glEnd();
    }
}

Surface::Painter& glSurfacePainter() {
    static GlSurfacePainter painter;
    return painter;
}

#include "level/surface_draw.h"

#include <GL/gl.h>

#include "level/triangle.h"

namespace {

// Debian 12's Mesa keeps every short display list in one store and looks for
// room for the next one from the start of that store, so that recording a
// list for each of N surfaces takes time that grows as N squared (a level of
// 300,000 surfaces waited half a minute for its second frame). A level of
// more surfaces than this records them in runs of surfacesPerList to a list:
// the same commands for every surface, in the same order, in fewer lists.
constexpr std::size_t mostListsOfOne = 16384;
constexpr std::size_t surfacesPerList = 256;

class GlSurfacePainter : public Surface::Painter {
public:
    void beginFrame(std::size_t count, int frameNumber) override;
    void draw(Surface& surface, int frameNumber) override;
    void endFrame() override;

private:
    void recordAlone(Surface& surface);
    void recordInRun(Surface& surface);
    // Ends the list being recorded, if any, and draws it.
    void closeRun();

    bool inFrame_ = false;
    // Chosen in frame 0 for the level's whole life.
    bool runs_ = false;
    unsigned openList_ = 0;
    std::size_t openSurfaces_ = 0;
    // The list this frame called last: the next surfaces of its run share it.
    unsigned lastCalled_ = 0;
};

void GlSurfacePainter::beginFrame(std::size_t count, int frameNumber) {
    if (frameNumber == 0) {
        runs_ = count > mostListsOfOne;
    }
    inFrame_ = true;
    lastCalled_ = 0;
}

void GlSurfacePainter::draw(Surface& surface, int frameNumber) {
    if (frameNumber != 0) {
        if (inFrame_ && runs_ && surface.displayList != 0 && surface.displayList == lastCalled_) {
            return;
        }
        glCallList(surface.displayList);
        lastCalled_ = surface.displayList;
        return;
    }
    if (inFrame_ && runs_) {
        recordInRun(surface);
    } else {
        recordAlone(surface);
    }
}

void GlSurfacePainter::endFrame() {
    closeRun();
    inFrame_ = false;
}

void GlSurfacePainter::recordAlone(Surface& surface) {
    // Drawn now and recorded at the same time; the material is part of the
    // list, so every replay sets it again.
    surface.displayList = glGenLists(1);
    glNewList(surface.displayList, GL_COMPILE_AND_EXECUTE);
    drawSurfaceCommands(surface);
    glEndList();
}

void GlSurfacePainter::recordInRun(Surface& surface) {
    if (openList_ == 0) {
        openList_ = glGenLists(1);
        // Recorded first and then called: this Mesa draws a list of several
        // surfaces recorded with GL_COMPILE_AND_EXECUTE otherwise than its
        // replay.
        glNewList(openList_, GL_COMPILE);
        openSurfaces_ = 0;
    }
    drawSurfaceCommands(surface);
    surface.displayList = openList_;
    if (++openSurfaces_ == surfacesPerList) {
        closeRun();
    }
}

void GlSurfacePainter::closeRun() {
    if (openList_ == 0) {
        return;
    }
    glEndList();
    glCallList(openList_);
    openList_ = 0;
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

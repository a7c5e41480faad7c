/*
 * Draws a box in immediate mode: its two extreme corners supply every coordinate, a local table
 * pairs them into edges, and a loop sends each pair to GL.
 */
#include "octree/bounding_box_draw.h"

#include <GL/gl.h>

#include "octree/bounding_box.h"

void drawEdges(const BoundingBox& box) {
    // Shows only while GL lighting is on, as materials are ignored without it; the alpha takes
    // effect only with blending enabled.
    static const GLfloat lightGreen[4] = {0.5f, 1.0f, 0.5f, 0.6f};
    const Vector3 low = box.min();
    const Vector3 high = box.max();
    const float x0 = low.x, y0 = low.y, z0 = low.z;
    const float x1 = high.x, y1 = high.y, z1 = high.z;
    // Each edge from its corner nearer to min; the material and the texture
    // binding are left as they are set here.
    const float edges[12][6] = {
        {x0, y0, z0, x0, y1, z0}, {x0, y0, z0, x0, y0, z1}, {x0, y0, z0, x1, y0, z0},
        {x0, y1, z0, x1, y1, z0}, {x0, y1, z0, x0, y1, z1}, {x1, y0, z0, x1, y1, z0},
        {x1, y0, z0, x1, y0, z1}, {x0, y0, z1, x0, y1, z1}, {x0, y0, z1, x1, y0, z1},
        {x1, y0, z1, x1, y1, z1}, {x0, y1, z1, x1, y1, z1}, {x1, y1, z0, x1, y1, z1},
    };

    // Must stay outside the loop's glBegin and glEnd, between which GL rejects a bind.
    glBindTexture(GL_TEXTURE_2D, 0);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, lightGreen);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, lightGreen);
    for (const float* edge : edges) {
        glBegin(GL_LINES);
        glVertex3f(edge[0], edge[1], edge[2]);
        glVertex3f(edge[3], edge[4], edge[5]);
        glEnd();
    }
}

/*
 * Composes the view so that vertices are shifted by the eye, then rotated.
 */
#include "camera/camera_draw.h"

#include <GL/gl.h>

#include "camera/camera.h"

void apply(Camera& camera) {
    float view[16];
    camera.viewMatrix(view);
    glMultMatrixf(view);
    camera.advance();
    const Vector3 eye = camera.position();
    glTranslatef(-eye.x, -eye.y, -eye.z);
}

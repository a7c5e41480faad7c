/*
 * Multiplies the view into GL's matrix; viewMatrix comes first because advance reads the rotations
 * it rebuilds.
 */
#include <GL/gl.h>

#include "camera/camera.h"

void Camera::apply() {
    float view[16];
    viewMatrix(view);
    glMultMatrixf(view);
    advance();
    glTranslatef(-eye.x, -eye.y, -eye.z);
}

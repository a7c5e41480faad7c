#pragma once

class Camera;

// The camera's GL side (render library): multiplies the camera's view into
// the current GL matrix and moves the camera, in this order: the view
// rotation, the frame's movement (Camera::advance), then the translation by
// minus the new eye point. Needs a current GL context.
void apply(Camera& camera);

#pragma once

#include "level/surface.h"

// The OpenGL painter of the surfaces (render library): frame 0 records each
// surface's display list while drawing it; every later frame replays it, so
// a surface first drawn after frame 0 calls list 0 and draws nothing. A level
// of very many surfaces (more than 16,384, drawn between beginFrame and
// endFrame) records them in runs of 256 consecutive surfaces to a list, each
// recorded and then called; later frames call each run's list once.
Surface::Painter& glSurfacePainter();

// What a surface's list holds: its material (diffuse and ambient), then each
// triangle in a begin/end pair of its own, the face normal at every corner.
void drawSurfaceCommands(const Surface& surface);

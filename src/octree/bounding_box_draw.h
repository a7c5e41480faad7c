#pragma once

class BoundingBox;

// The box's GL side (render library): its twelve edges as light-green lines,
// each its own begin-end pair, with no texture bound; the material and the
// binding stay as they are set here. Needs a current GL context.
void drawEdges(const BoundingBox& box);

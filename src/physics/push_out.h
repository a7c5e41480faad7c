#pragma once

#include <vector>

class Triangle;
class Vector3;

// When the centre lies on the front side of the triangle and closer to it
// than radius, moves the centre to radius + epsilon from the triangle's
// closest point (on the face, an edge or a corner), along the line from that
// point to the centre, and returns true. Otherwise leaves it alone.
bool pushOut(const Triangle& triangle, Vector3& centre, float radius, float epsilon);

// Moves the centre out of every usable triangle of the list it lies inside
// of, in list order; true if it moved.
bool pushOutOfAll(const std::vector<Triangle*>& triangles, Vector3& centre, float radius, float epsilon);

// True when pushOutOfAll would move the centre out of one of these usable
// triangles; moves nothing. margin: a height over a triangle's plane,
// read from its edge frame, outside (-margin, radius + margin) settles that
// the triangle does not hold the centre without the full test.
bool startsInsideAny(const std::vector<Triangle*>& triangles, const Vector3& centre, float radius,
                     float epsilon, float margin);

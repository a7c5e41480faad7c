#pragma once

#include <vector>

#include "physics/candidate_finder.h"

class Triangle;
class Vector3;

// The point of the triangle (its face, an edge or a corner) nearest to p.
Vector3 closestPoint(const Triangle& triangle, const Vector3& p);

// When the centre lies on the front side of the triangle and closer to it
// than radius, moves the centre to radius + epsilon from the triangle's
// closest point (on the face, an edge or a corner), along the line from that
// point to the centre, and returns true. Otherwise leaves it alone.
bool pushOut(const Triangle& triangle, Vector3& centre, float radius, float epsilon);

// Moves the centre out of every usable triangle of the list it lies inside
// of, in list order; true if it moved. A push that would carry the centre
// through a triangle of the list (from its front to its back over it) is not
// made, and counted in *refused when that is given.
bool pushOutOfAll(const std::vector<Triangle*>& triangles, Vector3& centre, float radius, float epsilon,
                  int* refused = nullptr);

// What pushOutOfNear did: moved the centre or not, as pushOutOfAll would
// have on the whole list, or stopped because the list cannot answer for
// where the pushes would take it.
enum class NearPushOut { none, moved, beyondList };

// pushOutOfAll for a list that holds, of the whole list pushOutOfAll would
// be given, at least every usable triangle that comes within `complete` of
// where the centre starts, in its order and with its repeats. A push moves
// the centre at most radius + epsilon, and only out of a triangle within
// radius of it, and it only crosses triangles that the move comes within;
// so while the centre stays within complete - radius - epsilon of its
// start, a triangle the list lacks would have done nothing, and the result
// is that of the whole list. As soon as a push would take the centre
// farther, gives beyondList and leaves the centre and *refused as they were.
NearPushOut pushOutOfNear(const std::vector<Triangle*>& triangles, Vector3& centre, float radius,
                          float epsilon, float complete, int* refused = nullptr);

// True when pushOutOfAll would move the centre out of one of these usable
// triangles; moves nothing.
bool startsInsideAny(const std::vector<Triangle*>& triangles, const Vector3& centre, float radius,
                     float epsilon);

// Moves the centre out of every ball of the list that it lies closer to than
// their contact distance (the sum of the radii less epsilon, worked out as the
// ball sweep does), both where it starts and where the moves before have
// taken it, in list order: to epsilon / 2 short of the sum of the radii from
// the other centre, along the line from it to the centre, or straight up (+y)
// when the two centres coincide. Each move is no longer than the overlap it mends. True
// if it moved. The members of the list's stacks come between the other
// balls by their indices, as if each were on the list.
bool pushOutOfBalls(const NearBalls& balls, Vector3& centre, float radius, float epsilon);

// As pushOutOfBalls, but straight up (direction 1) until the centre stands
// on each ball it lies in at the sum of the radii, or straight down (-1)
// until it hangs under it: for balls made or put back side by side at one
// height, whose lines of centres lead only into one another.
bool liftOntoBalls(const NearBalls& balls, Vector3& centre, float radius, float epsilon, int direction);

// True when the centre lies closer to the other ball than their contact
// distance, by the test of pushOutOfBalls.
bool insideBall(const NearBall& other, const Vector3& centre, float radius, float epsilon);

// True when the centre lies inside the other ball by insideBall or no more
// than epsilon / 20 beyond their contact distance, as a crowd may leave it:
// closer than pushOutOfBalls leaves it (epsilon / 2 beyond), so that any
// motion towards the other ball meets it at once.
bool touchingBall(const NearBall& other, const Vector3& centre, float radius, float epsilon);

// True when p, a point of the triangle's plane, lies over the triangle or on
// its border.
bool overTriangle(const Triangle& triangle, const Vector3& p);

// Cuts the straight move of a centre from `from` to `to` at the first usable
// triangle of the list whose plane it would cross from the front to the back
// over the triangle (border included): the centre stops epsilon in front of
// that plane instead. True if it cut the move.
bool stopBeforeFaces(const std::vector<Triangle*>& triangles, const Vector3& from, Vector3& to,
                     float epsilon);

// As stopBeforeFaces, and then the rest of the move, less its part into the
// face that stopped it, goes on along that face (and stops in front of the
// next face it would cross). True if a face cut the move.
bool slideBeforeFaces(const std::vector<Triangle*>& triangles, const Vector3& from, Vector3& to,
                      float epsilon);

// True when the straight move crosses a usable triangle of the list from its
// front to its back over the triangle (border included).
bool crossesAnyFace(const std::vector<Triangle*>& triangles, const Vector3& from, const Vector3& to);

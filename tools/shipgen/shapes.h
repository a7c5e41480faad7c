#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "geometry.h"
#include "mesh.h"

// Closed solids built from a few parameters. Each call makes one shell.

// Triangles of a simple polygon (either winding), as index triples that are
// counter-clockwise in (u, v). Collinear corners are kept, so that edges the
// polygon shares with neighbouring faces stay whole. Throws when the polygon
// cannot be cut into ears (it crosses itself).
std::vector<std::array<int, 3>> triangulate(const std::vector<Point2>& polygon);

// A polygon in the (u, v) plane of frame, extruded along w from w0 to w1.
// sideMaterials holds one material per polygon edge, or a single one.
void prism(Mesh& mesh, const std::string& name, const Frame& frame, const std::vector<Point2>& polygon,
           double w0, double w1, int capMaterial, const std::vector<int>& sideMaterials);

// A box of the given half sizes centred on the frame's origin.
void box(Mesh& mesh, const std::string& name, const Frame& frame, Point halfSize, int material);

// A surface of revolution about the frame's v axis. profile holds
// (radius, height) from bottom to top; it must start and end on the axis
// (radius 0), which closes the solid.
void lathe(Mesh& mesh, const std::string& name, const Frame& frame, const std::vector<Point2>& profile,
           int segments, int material);

// A round bar from a to b, radius ra at a and rb at b.
void bar(Mesh& mesh, const std::string& name, Point a, Point b, double ra, double rb, int segments,
         int material);

// A profile (u outwards, v up) swept along a path in a horizontal plane,
// closed by flat ends. At each path point u points to the left of the
// direction of travel seen from above; corners are mitred.
void sweep(Mesh& mesh, const std::string& name, const std::vector<Point>& path,
           const std::vector<Point2>& profile, const std::vector<int>& edgeMaterials, int capMaterial);

// A thin closed slab around a surface patch S(s, t), s and t in [0, 1], made
// of nu by nv cells, thickness measured along offset (unit) either side.
void slab(Mesh& mesh, const std::string& name, const std::function<Point(double, double)>& surface,
          Point offset, double halfThickness, int nu, int nv, int material);

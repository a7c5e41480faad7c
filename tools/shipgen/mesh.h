#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "geometry.h"

// The level under construction: materials (one surface each in the file) and
// triangles grouped into closed shells.
//
// Every corner is rounded to a grid of 1/64 unit as it is added, so corners
// that are meant to be shared are shared exactly even when they were reached
// by different arithmetic, and the file holds them in few, exact digits.
// Each shell is checked when it is closed: every edge must be used once in
// each direction, the shell must be one piece, and a shell that came out
// inside-out is turned the right way (normals point out of the solid).
// Two shells may touch or overlap, but never share an edge.
class Mesh {
public:
    static constexpr double gridSteps = 64.0;

    struct Colour {
        float red, green, blue;
    };

    // Returns the material's index for triangle() and quad().
    int addMaterial(const std::string& label, Colour colour);

    void beginShell(const std::string& name);
    // Throws std::runtime_error naming the shell if it is not closed.
    void endShell();

    // Corners in counter-clockwise order seen from outside. A triangle whose
    // corners round to fewer than three distinct points is dropped (a lathe's
    // pole, a sail's tip); one that is merely thin throws.
    void triangle(int material, Point a, Point b, Point c);
    // a b c d counter-clockwise from outside, split along a–c.
    void quad(int material, Point a, Point b, Point c, Point d);
    // As triangle()/quad(), but turned so that the normal points along hint.
    void orientedTriangle(int material, Point a, Point b, Point c, Point hint);
    void orientedQuad(int material, Point a, Point b, Point c, Point d, Point hint);

    std::size_t triangleCount() const { return triangles_.size(); }
    std::size_t shellCount() const { return shellCount_; }

    // The level file: one surface per material that has triangles, then "end".
    void write(std::ostream& out) const;

private:
    using Key = std::array<std::int64_t, 3>;
    struct Face {
        int material;
        Key corners[3];
    };
    struct Material {
        std::string label;
        Colour colour;
    };

    static Key round(Point p);
    static Point unround(const Key& k);
    void checkShell();

    std::vector<Material> materials_;
    std::vector<Face> triangles_;
    // Directed edges of the closed shells so far: two solids that share an
    // edge would make it an edge of four triangles.
    std::map<std::pair<Key, Key>, std::size_t> closedEdges_;
    std::size_t shellStart_ = 0;
    std::size_t shellCount_ = 0;
    bool inShell_ = false;
    std::string shellName_;
};

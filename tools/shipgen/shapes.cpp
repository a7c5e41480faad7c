/*
 * Builds closed solids by handing quads and triangles to a Mesh between beginShell() and
 * endShell(). Flat ends come from triangulate(), which cuts a polygon into ears; box() goes
 * through prism() and bar() through lathe(). The builders must wind neighbouring faces
 * consistently, since endShell() rejects a shell whose edges do not pair up. They need not get the
 * overall direction right, because endShell() turns a whole shell that is inside-out.
 */
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace {

// Twice the signed area of the triangle a b c: positive when it turns counter-clockwise, zero when
// the corners lie on a line.
double cross2(Point2 a, Point2 b, Point2 c) { return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u); }

bool samePoint(Point2 a, Point2 b) { return a.u == b.u && a.v == b.v; }

// Inside or on the border of the counter-clockwise triangle a b c.
bool inTriangle(Point2 p, Point2 a, Point2 b, Point2 c) {
    return cross2(a, b, p) >= 0.0 && cross2(b, c, p) >= 0.0 && cross2(c, a, p) >= 0.0;
}

}  // namespace

std::vector<std::array<int, 3>> triangulate(const std::vector<Point2>& polygon) {
    const int n = static_cast<int>(polygon.size());
    double area = 0.0;
    // Sums to twice the signed area: the unit square taken counter-clockwise gives 2, clockwise
    // -2. A negative sum reverses the ring of indices, so the loop below can assume
    // counter-clockwise order while the results still index the caller's polygon.
    for (int i = 0; i < n; ++i) area += cross2({0.0, 0.0}, polygon[i], polygon[(i + 1) % n]);
    std::vector<int> ring(n);
    std::iota(ring.begin(), ring.end(), 0);
    if (area < 0.0) std::reverse(ring.begin(), ring.end());

    std::vector<std::array<int, 3>> result;
    // Each pass cuts off one corner, so a polygon of n corners, at least three, gives n - 2
    // triangles.
    while (ring.size() > 3) {
        bool clipped = false;
        const int m = static_cast<int>(ring.size());
        for (int i = 0; i < m && !clipped; ++i) {
            const int ia = ring[(i + m - 1) % m], ib = ring[i], ic = ring[(i + 1) % m];
            const Point2 a = polygon[ia], b = polygon[ib], c = polygon[ic];
            if (cross2(a, b, c) <= 1e-12) continue;  // reflex or straight: no ear
            bool empty = true;
            for (int j : ring) {
                if (j == ia || j == ib || j == ic) continue;
                const Point2 p = polygon[j];
                // A corner at the same position as one of the ear's own would count as on its
                // border and block it, so it is passed over.
                if (samePoint(p, a) || samePoint(p, b) || samePoint(p, c)) continue;
                // The border counts as inside, so a corner lying on the cut from c to a blocks
                // this ear and is not left stranded on a longer edge.
                if (inTriangle(p, a, b, c)) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            result.push_back({ia, ib, ic});
            ring.erase(ring.begin() + i);
            clipped = true;
        }
        if (!clipped) throw std::runtime_error("a polygon could not be triangulated");
    }
    // Straight corners are never clipped as ears, so the last three left may lie on one line.
    if (cross2(polygon[ring[0]], polygon[ring[1]], polygon[ring[2]]) <= 1e-12) {
        throw std::runtime_error("a polygon ended in a straight triangle");
    }
    result.push_back({ring[0], ring[1], ring[2]});
    return result;
}

void prism(Mesh& mesh, const std::string& name, const Frame& frame, const std::vector<Point2>& polygon,
           double w0, double w1, int capMaterial, const std::vector<int>& sideMaterials) {
    const int n = static_cast<int>(polygon.size());
    mesh.beginShell(name);
    for (const auto& t : triangulate(polygon)) {
        const Point2 a = polygon[t[0]], b = polygon[t[1]], c = polygon[t[2]];
        // Counter-clockwise in (u, v) faces +w: the far cap as it is, the near one turned.
        mesh.triangle(capMaterial, frame.at(a.u, a.v, w1), frame.at(b.u, b.v, w1), frame.at(c.u, c.v, w1));
        mesh.triangle(capMaterial, frame.at(a.u, a.v, w0), frame.at(c.u, c.v, w0), frame.at(b.u, b.v, w0));
    }
    double area = 0.0;
    for (int i = 0; i < n; ++i) area += cross2({0.0, 0.0}, polygon[i], polygon[(i + 1) % n]);
    for (int i = 0; i < n; ++i) {
        Point2 a = polygon[i], b = polygon[(i + 1) % n];
        // The caps are counter-clockwise whatever the polygon's winding, so the side edges of a
        // clockwise polygon are turned to match them. The material still goes by the edge's index
        // i.
        if (area < 0.0) std::swap(a, b);
        const int material = sideMaterials.size() == 1 ? sideMaterials[0] : sideMaterials[i];
        mesh.quad(material, frame.at(a.u, a.v, w0), frame.at(b.u, b.v, w0), frame.at(b.u, b.v, w1),
                  frame.at(a.u, a.v, w1));
    }
    mesh.endShell();
}

void box(Mesh& mesh, const std::string& name, const Frame& frame, Point halfSize, int material) {
    const std::vector<Point2> square = {{-halfSize.x, -halfSize.y},
                                        {halfSize.x, -halfSize.y},
                                        {halfSize.x, halfSize.y},
                                        {-halfSize.x, halfSize.y}};
    prism(mesh, name, frame, square, -halfSize.z, halfSize.z, material, {material});
}

void lathe(Mesh& mesh, const std::string& name, const Frame& frame, const std::vector<Point2>& profile,
           int segments, int material) {
    if (profile.front().u != 0.0 || profile.back().u != 0.0) {
        throw std::logic_error("lathe " + name + ": the profile must start and end on the axis");
    }
    auto at = [&](std::size_t i, int k) {
        // At k = segments the angle is a full turn, whose computed sine is not quite zero; the
        // seam closes through the mesh's grid rounding, not through exact equality.
        const double angle = 2.0 * pi * k / segments;
        const double r = profile[i].u;
        return frame.at(r * std::cos(angle), profile[i].v, r * std::sin(angle));
    };
    mesh.beginShell(name);
    for (std::size_t i = 0; i + 1 < profile.size(); ++i) {
        for (int k = 0; k < segments; ++k) {
            // On the axis every k gives the same point, so these quads shrink to triangles. For a
            // profile running upwards in a right-handed frame they face inwards, and endShell()
            // turns the shell.
            mesh.quad(material, at(i, k), at(i, k + 1), at(i + 1, k + 1), at(i + 1, k));
        }
    }
    mesh.endShell();
}

void bar(Mesh& mesh, const std::string& name, Point a, Point b, double ra, double rb, int segments,
         int material) {
    const Frame frame = axisFrame(a, b - a);
    const double l = length(b - a);
    // The steps between axis and rim make the flat end discs. A radius of 0 at one end gives a
    // cone, as that disc's quads collapse to a point and add nothing. The ends a and b must
    // differ, or there is no axis to normalise.
    lathe(mesh, name, frame, {{0.0, 0.0}, {ra, 0.0}, {rb, l}, {0.0, l}}, segments, material);
}

void sweep(Mesh& mesh, const std::string& name, const std::vector<Point>& path,
           const std::vector<Point2>& profile, const std::vector<int>& edgeMaterials, int capMaterial) {
    const Point up{0.0, 1.0, 0.0};
    const std::size_t count = path.size();
    auto direction = [&](std::size_t i) { return normalized(path[i + 1] - path[i]); };
    // Left of the direction of travel, seen from above.
    auto leftOf = [&](Point d) { return normalized(cross(up, d)); };

    std::vector<std::vector<Point>> rings(count);
    for (std::size_t i = 0; i < count; ++i) {
        Point side;
        if (i == 0) {
            side = leftOf(direction(0));
        } else if (i + 1 == count) {
            side = leftOf(direction(i - 1));
        } else {
            const Point before = leftOf(direction(i - 1));
            const Point mean = normalized(before + leftOf(direction(i)));
            // Lengthens the offset by one over the cosine of half the turn. For a right angle,
            // sides (1, 0) and (0, 1) have the mean (0.707, 0.707), its dot product with before is
            // 0.707, and the result is (1, 1). A path must not double straight back, where the two
            // sides cancel.
            side = mean * (1.0 / dot(mean, before));  // mitre: the offset walls stay parallel
        }
        for (const Point2& p : profile) rings[i].push_back(path[i] + side * p.u + up * p.v);
    }

    mesh.beginShell(name);
    const std::size_t n = profile.size();
    for (std::size_t i = 0; i + 1 < count; ++i) {
        for (std::size_t e = 0; e < n; ++e) {
            const std::size_t f = (e + 1) % n;
            const int material = edgeMaterials.size() == 1 ? edgeMaterials[0] : edgeMaterials[e];
            // Unlike prism(), nothing turns these edges, so the profile must be counter-clockwise.
            // With a clockwise one the sides would run along the cap edges in the same direction,
            // and endShell() would throw.
            mesh.quad(material, rings[i][e], rings[i][f], rings[i + 1][f], rings[i + 1][e]);
        }
    }
    for (const auto& t : triangulate(profile)) {
        mesh.triangle(capMaterial, rings[0][t[0]], rings[0][t[2]], rings[0][t[1]]);
        mesh.triangle(capMaterial, rings[count - 1][t[0]], rings[count - 1][t[1]], rings[count - 1][t[2]]);
    }
    mesh.endShell();
}

// Lays two copies of the patch halfThickness either side of it, so the slab is twice that thick,
// and joins their borders. With nu = 2 and nv = 1 that is 4 quads for the faces and 6 for the rim.
void slab(Mesh& mesh, const std::string& name, const std::function<Point(double, double)>& surface,
          Point offset, double halfThickness, int nu, int nv, int material) {
    auto front = [&](int i, int j) {
        return surface(double(i) / nu, double(j) / nv) - offset * halfThickness;
    };
    auto back = [&](int i, int j) {
        return surface(double(i) / nu, double(j) / nv) + offset * halfThickness;
    };
    mesh.beginShell(name);
    for (int i = 0; i < nu; ++i) {
        for (int j = 0; j < nv; ++j) {
            mesh.quad(material, front(i, j), front(i + 1, j), front(i + 1, j + 1), front(i, j + 1));
            // Wound the other way round from the front, so that the two faces look in opposite
            // directions.
            mesh.quad(material, back(i, j), back(i, j + 1), back(i + 1, j + 1), back(i + 1, j));
        }
    }
    // The rim: every border edge a -> b of the front, joined to the back.
    auto rim = [&](int ia, int ja, int ib, int jb) {
        // Runs from b to a along the front and from a to b along the back, the reverse of how each
        // face uses that edge.
        mesh.quad(material, front(ib, jb), front(ia, ja), back(ia, ja), back(ib, jb));
    };
    // The four calls follow the front's border in one direction, as its quads do; the sides at nv
    // and at s = 0 therefore run backwards.
    for (int i = 0; i < nu; ++i) {
        rim(i, 0, i + 1, 0);
        rim(i + 1, nv, i, nv);
    }
    for (int j = 0; j < nv; ++j) {
        rim(nu, j, nu, j + 1);
        rim(0, j + 1, 0, j);
    }
    mesh.endShell();
}

/*
 * Collects triangles on an integer grid, shell by shell, and writes them out grouped by material.
 * Calls run from beginShell() through triangle(), or the quad and oriented forms that end in it,
 * to endShell(), whose checkShell() examines the triangles from shellStart_ on. Points become
 * integer keys as they enter, so edges are matched by exact comparison, and keys turn back into
 * coordinates for geometry and text. A failed check throws with the shell still open, so a later
 * beginShell() would throw as well.
 */
#include "mesh.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace {

// Twice the least area (in square units) a triangle may have: thinner ones
// would give the collision frames no stable direction.
constexpr double minimumDoubleArea = 0.02;

std::string formatCoordinate(std::int64_t steps) {
    // steps / 64 has at most six decimals, so this text is exact.
    char text[48];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(steps) / Mesh::gridSteps);
    std::string s(text);
    // The fixed six decimals guarantee a point, which stops the trimming: 640 steps print as
    // "10.000000" and end as "10", not "1"; 96 steps end as "1.5".
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

}  // namespace

int Mesh::addMaterial(const std::string& label, Colour colour) {
    materials_.push_back({label, colour});
    return static_cast<int>(materials_.size()) - 1;
}

// Rounds to the nearest grid step: 0.51 is 32.64 steps, becomes 33, and unround() gives it back as
// 0.515625.
Mesh::Key Mesh::round(Point p) {
    return {std::llround(p.x * gridSteps), std::llround(p.y * gridSteps), std::llround(p.z * gridSteps)};
}

Point Mesh::unround(const Key& k) { return {k[0] / gridSteps, k[1] / gridSteps, k[2] / gridSteps}; }

void Mesh::beginShell(const std::string& name) {
    if (inShell_) throw std::logic_error("shell " + shellName_ + " is still open");
    inShell_ = true;
    shellName_ = name;
    shellStart_ = triangles_.size();
}

void Mesh::triangle(int material, Point a, Point b, Point c) {
    if (!inShell_) throw std::logic_error("triangle outside a shell");
    const Key ka = round(a), kb = round(b), kc = round(c);
    // This has to come before the area test, which would throw for a collapsed triangle instead of
    // dropping it.
    if (ka == kb || kb == kc || kc == ka) return;
    const Point pa = unround(ka);
    // The length of the cross product is twice the area, measured on the rounded corners because
    // those are what is stored. Perpendicular sides of 1 and 1/64 give 0.015625 and throw; 1 and
    // 2/64 give 0.03125 and pass.
    const double doubleArea = length(cross(unround(kb) - pa, unround(kc) - pa));
    if (doubleArea < minimumDoubleArea) {
        throw std::runtime_error("shell " + shellName_ + ": a sliver triangle near (" +
                                 formatCoordinate(ka[0]) + ", " + formatCoordinate(ka[1]) + ", " +
                                 formatCoordinate(ka[2]) + ")");
    }
    triangles_.push_back({material, {ka, kb, kc}});
}

void Mesh::quad(int material, Point a, Point b, Point c, Point d) {
    // Drop corners that round onto their predecessor, so that a quad
    // touching a pole becomes the one triangle it really is.
    Point corners[4] = {a, b, c, d};
    std::vector<Point> distinct;
    for (int i = 0; i < 4; ++i) {
        const Point p = corners[i];
        if (!distinct.empty() && round(distinct.back()) == round(p)) continue;
        distinct.push_back(p);
    }
    while (distinct.size() > 1 && round(distinct.back()) == round(distinct.front())) distinct.pop_back();
    // With fewer than three distinct corners left the quad has no area, and nothing is added.
    if (distinct.size() == 3) {
        triangle(material, distinct[0], distinct[1], distinct[2]);
    } else if (distinct.size() == 4) {
        triangle(material, distinct[0], distinct[1], distinct[2]);
        triangle(material, distinct[0], distinct[2], distinct[3]);
    }
}

void Mesh::orientedTriangle(int material, Point a, Point b, Point c, Point hint) {
    // Swapping two corners reverses the normal; a normal at right angles to hint keeps the given
    // order.
    if (dot(cross(b - a, c - a), hint) < 0.0) std::swap(b, c);
    triangle(material, a, b, c);
}

void Mesh::orientedQuad(int material, Point a, Point b, Point c, Point d, Point hint) {
    // The sum of the normals of the two triangles quad() will make, so a bent quad is judged as a
    // whole.
    const Point n = cross(b - a, c - a) + cross(c - a, d - a);
    if (dot(n, hint) < 0.0) {
        // The reversed order still starts at a, so the split stays on the a–c diagonal.
        quad(material, a, d, c, b);
    } else {
        quad(material, a, b, c, d);
    }
}

void Mesh::endShell() {
    if (!inShell_) throw std::logic_error("no shell is open");
    checkShell();
    inShell_ = false;
    ++shellCount_;
}

void Mesh::checkShell() {
    const std::size_t count = triangles_.size() - shellStart_;
    if (count == 0) throw std::runtime_error("shell " + shellName_ + " is empty");

    // Each directed edge once, its reverse once: closed and consistently wound.
    std::map<std::pair<Key, Key>, std::size_t> edges;
    for (std::size_t t = shellStart_; t < triangles_.size(); ++t) {
        for (int i = 0; i < 3; ++i) {
            const auto edge = std::make_pair(triangles_[t].corners[i], triangles_[t].corners[(i + 1) % 3]);
            // The stored value is the triangle's index within this shell, which the search for
            // separate pieces below uses.
            if (!edges.emplace(edge, t - shellStart_).second) {
                throw std::runtime_error("shell " + shellName_ + ": an edge is used twice in one direction");
            }
            if (closedEdges_.count(edge) || closedEdges_.count({edge.second, edge.first})) {
                const Point p = unround(edge.first);
                throw std::runtime_error("shell " + shellName_ +
                                         " shares an edge with an earlier shell at (" + std::to_string(p.x) +
                                         ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")");
            }
        }
    }
    // A union-find over the shell's triangles: each edge merges the groups of the two triangles
    // that meet there. Triangles that touch only at a corner are not merged, so two solids joined
    // at one point count as several pieces.
    std::vector<std::size_t> parent(count);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    auto find = [&parent](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (const auto& [edge, owner] : edges) {
        const auto reverse = edges.find({edge.second, edge.first});
        if (reverse == edges.end()) {
            const Point p = unround(edge.first);
            throw std::runtime_error("shell " + shellName_ + " is open at (" + std::to_string(p.x) + ", " +
                                     std::to_string(p.y) + ", " + std::to_string(p.z) + ")");
        }
        parent[find(owner)] = find(reverse->second);
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (find(i) != find(0)) throw std::runtime_error("shell " + shellName_ + " is in several pieces");
    }

    double volume = 0.0;
    for (std::size_t t = shellStart_; t < triangles_.size(); ++t) {
        const Face& f = triangles_[t];
        // Six times the signed volume of the tetrahedron from the origin to this face. Over a
        // closed shell the parts outside the solid cancel, so the sum does not depend on where the
        // origin lies and is positive when the normals point outwards.
        volume += dot(unround(f.corners[0]), cross(unround(f.corners[1]), unround(f.corners[2])));
    }
    volume /= 6.0;
    // Recording the edges before the turn below is sound: turning reverses every edge, but each is
    // present in both directions, so the set stays the same.
    for (const auto& entry : edges) closedEdges_.emplace(entry);
    // A triangle together with its own reverse passes the edge and piece checks, but has volume 0
    // and is stopped here.
    if (std::fabs(volume) < 1e-6) throw std::runtime_error("shell " + shellName_ + " encloses nothing");
    if (volume < 0.0) {
        for (std::size_t t = shellStart_; t < triangles_.size(); ++t) {
            std::swap(triangles_[t].corners[1], triangles_[t].corners[2]);
        }
    }
}

// Goes through all triangles once per material, so surfaces come out in the order of addMaterial()
// and triangles keep their order within each. Each triangle is one line of nine numbers.
void Mesh::write(std::ostream& out) const {
    for (std::size_t m = 0; m < materials_.size(); ++m) {
        const bool used = std::any_of(triangles_.begin(), triangles_.end(),
                                      [m](const Face& f) { return f.material == static_cast<int>(m); });
        if (!used) continue;
        const Material& material = materials_[m];
        char colour[96];
        std::snprintf(colour, sizeof colour, "%.3f %.3f %.3f 1", material.colour.red, material.colour.green,
                      material.colour.blue);
        out << "start " << material.label << ' ' << colour << '\n';
        for (const Face& f : triangles_) {
            if (f.material != static_cast<int>(m)) continue;
            for (int i = 0; i < 3; ++i) {
                for (int axis = 0; axis < 3; ++axis) {
                    if (i != 0 || axis != 0) out << ' ';
                    out << formatCoordinate(f.corners[i][axis]);
                }
            }
            out << '\n';
        }
    }
    out << "end\n";
}

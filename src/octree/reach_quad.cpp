#include "octree/reach_quad.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "level/triangle.h"

namespace {

using Lanes = float __attribute__((vector_size(ReachQuad::lanes * sizeof(float))));
using LaneBits = std::int32_t __attribute__((vector_size(ReachQuad::lanes * sizeof(std::int32_t))));

Lanes load(const float (&lanes)[ReachQuad::lanes]) {
    Lanes loaded;
    std::memcpy(&loaded, lanes, sizeof loaded);
    return loaded;
}

Lanes spread(float value) { return Lanes{} + value; }

// The coordinate of p along one row of four edge frames, as
// row[0] p.x + row[1] p.y + row[2] p.z + row[3] for each.
Lanes along(const float (&row)[4][ReachQuad::lanes], const Vector3& p) {
    return load(row[0]) * p.x + load(row[1]) * p.y + load(row[2]) * p.z + load(row[3]);
}

// True in the lanes where both ends lie farther than the reach below zero.
LaneBits bothBelow(Lanes from, Lanes to, Lanes lowest) { return (from < lowest) & (to < lowest); }

}  // namespace

ReachQuad::ReachQuad() {
    for (int lane = 0; lane < lanes; ++lane) {
        for (int axis = 0; axis < 3; ++axis) {
            boundsMin_[axis][lane] = INFINITY;
            boundsMax_[axis][lane] = -INFINITY;
        }
        for (int column = 0; column < 4; ++column) {
            height_[column][lane] = 0.0f;
            for (int edge = 0; edge < 3; ++edge) {
                inward_[edge][column][lane] = 0.0f;
            }
        }
        triangles_[lane] = nullptr;
    }
}

void ReachQuad::set(int lane, Triangle& triangle) {
    const BoundingBox bounds = BoundingBox::around(triangle);
    for (int axis = 0; axis < 3; ++axis) {
        boundsMin_[axis][lane] = bounds.min()[axis];
        boundsMax_[axis][lane] = bounds.max()[axis];
    }
    for (int column = 0; column < 4; ++column) {
        height_[column][lane] = triangle.edgeRows(0)[4 + column];
        for (int edge = 0; edge < 3; ++edge) {
            inward_[edge][column][lane] = triangle.edgeRows(edge)[8 + column];
        }
    }
    triangles_[lane] = &triangle;
    used_ |= 1u << lane;
}

unsigned ReachQuad::mayReach(const Sweep& sweep) const {
    // Closed boxes, as BoundingBox::meets: apart only where one lies wholly
    // beyond the other on an axis.
    const Vector3 low = sweep.box.min();
    const Vector3 high = sweep.box.max();
    LaneBits away = LaneBits{} != LaneBits{};
    for (int axis = 0; axis < 3; ++axis) {
        away |= (spread(high[axis]) < load(boundsMin_[axis])) | (spread(low[axis]) > load(boundsMax_[axis]));
    }
    const Lanes reach = spread(sweep.reach);
    const Lanes heightFrom = along(height_, sweep.from);
    const Lanes heightTo = along(height_, sweep.to);
    away |= bothBelow(-heightFrom, -heightTo, -reach) | bothBelow(heightFrom, heightTo, -reach);
    for (int edge = 0; edge < 3; ++edge) {
        away |= bothBelow(along(inward_[edge], sweep.from), along(inward_[edge], sweep.to), -reach);
    }
    unsigned bits = 0;
    for (int lane = 0; lane < lanes; ++lane) {
        bits |= away[lane] == 0 ? 1u << lane : 0u;
    }
    // An empty lane's bounds meet even an infinite box when its coordinates
    // are not numbers.
    return bits & used_;
}

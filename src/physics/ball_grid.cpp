#include "physics/ball_grid.h"

#include <cmath>

namespace {

// Cube coordinates stay well inside int, and the cubes of one box are few.
constexpr float cellLimit = 1.0e6f;

// The cube coordinate of a value, false when there is none.
bool cellOf(float value, int& cell) {
    const float scaled = std::floor(value / BallGrid::cellSize);
    if (!(std::fabs(scaled) < cellLimit)) {
        return false;  // not finite, or too far out to count in int
    }
    cell = static_cast<int>(scaled);
    return true;
}

}  // namespace

void BallGrid::rebuild(const std::vector<float>& places) {
    const std::size_t count = places.size() / 4;
    // Twice as many buckets as balls, a power of two, keeps the lists short.
    std::size_t buckets = 16;
    while (buckets < 2 * count) {
        buckets *= 2;
    }
    mask_ = static_cast<std::uint32_t>(buckets - 1);
    head_.assign(buckets + 1, none);
    next_.assign(count, none);
    previous_.assign(count, none);
    bucket_.assign(count, none);
    for (std::size_t i = 0; i < count; ++i) {
        link(static_cast<std::uint32_t>(i), bucketOf(&places[4 * i]));
    }
}

void BallGrid::update(std::size_t i, const float* place) {
    const std::uint32_t ball = static_cast<std::uint32_t>(i);
    const std::uint32_t bucket = bucketOf(place);
    if (bucket != bucket_[ball]) {
        unlink(ball);
        link(ball, bucket);
    }
}

bool BallGrid::cellRange(const float* centre, float reach, int* low, int* high) const {
    long long cells = 1;
    for (int axis = 0; axis < 3; ++axis) {
        if (!cellOf(centre[axis] - reach, low[axis]) || !cellOf(centre[axis] + reach, high[axis])) {
            return false;
        }
        cells *= high[axis] - low[axis] + 1;
        if (cells > maxCells) {
            return false;
        }
    }
    return true;
}

std::uint32_t BallGrid::bucketOf(const float* place) const {
    int x;
    int y;
    int z;
    if (cellOf(place[0], x) && cellOf(place[1], y) && cellOf(place[2], z)) {
        return hashCell(x, y, z) & mask_;
    }
    return mask_ + 1;
}

void BallGrid::link(std::uint32_t ball, std::uint32_t bucket) {
    bucket_[ball] = bucket;
    previous_[ball] = none;
    next_[ball] = head_[bucket];
    if (head_[bucket] != none) {
        previous_[head_[bucket]] = ball;
    }
    head_[bucket] = ball;
}

void BallGrid::unlink(std::uint32_t ball) {
    if (previous_[ball] != none) {
        next_[previous_[ball]] = next_[ball];
    } else {
        head_[bucket_[ball]] = next_[ball];
    }
    if (next_[ball] != none) {
        previous_[next_[ball]] = previous_[ball];
    }
}

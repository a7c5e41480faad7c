#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/lanes.h"

// Balls filed by the cube of space their centre lies in, so that a pass can
// look only at the balls near its own motion. At the start of a step the
// balls are sorted by cube into flat columns (x, y, z and the ball's index),
// so that the balls of one cube lie side by side. A ball that moves into
// another cube during the step leaves a blank where it was sorted and joins
// the short list of late arrivals of its new cube. Each cube hashes to a
// bucket; two cubes may share one, which only adds balls to look at, never
// leaves one out. Balls whose centre is not finite or far out have no cube
// and are looked at by every query.
class BallCells {
public:
    // Edge of a cube: two radii of a ball. Halving the visits of larger
    // cubes outweighs visiting more cubes; smaller ones gain nothing more.
    static constexpr float cellSize = 6.0f;
    // A box spanning more cubes than this is cheaper to answer by looking
    // at every ball.
    static constexpr int maxCells = 125;

    // Files every ball by its place; places holds four floats per ball
    // (x, y, z, radius).
    void rebuild(const std::vector<float>& places);
    // Files ball i again after its place changed.
    void update(std::size_t i, const float* place);

    // Sets in bits the bit of every ball filed in a cube that the box
    // low..high meets (and of every ball without a cube) for which
    // near(x, y, z) of its centre holds, and widens the word range
    // firstWord..lastWord of bits to every word it marks. So every ball whose
    // centre lies in the box and passes near is marked, and maybe others
    // that pass near. False, with nothing marked, when the box is not finite
    // or spans more than maxCells cubes: then every ball must be looked at.
    // bits has a bit for every ball, and words a bit for every word of bits,
    // set for each word it marks in, so that a caller can find the marks of
    // a crowd spread over the whole list without reading every word between.
    // near takes the centres of four balls, lane by lane, and returns bit k
    // set for lane k when it holds: the balls of a cube lie side by side and
    // are asked four at a time.
    template <typename Near>
    bool mark(const float* low, const float* high, std::uint64_t* bits, std::uint64_t* words,
              std::size_t& firstWord, std::size_t& lastWord, Near near) const;

    // Calls visit(k) for every ball k filed in a cube whose cube distance
    // (the largest difference of the three cube coordinates) from the cube
    // of centre is ring, and for the balls without a cube when ring is 0; a
    // ball may be visited more than once. False, visiting nothing, when
    // centre has no cube. Every ball not yet visited after rings 0 to r lies
    // at least r cube edges from centre.
    template <typename Visit>
    bool visitRing(const float* centre, int ring, Visit visit) const;

private:
    static constexpr std::uint32_t none = 0xffffffffu;

    // The cube coordinates of a place; false when it has none.
    static bool cellOf(const float* place, int* cell);
    // The cubes that the box low..high meets, low to high on each axis;
    // false when they are too many or the box is not finite.
    static bool cellRange(const float* low, const float* high, int* lowCell, int* highCell);

    static std::uint32_t hashCell(int x, int y, int z) {
        return static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
               static_cast<std::uint32_t>(z) * 83492791u;
    }
    std::uint32_t bucketOf(const float* place) const;
    // Calls visit(k) for every ball of the bucket: the sorted ones still
    // there, then the late arrivals.
    template <typename Visit>
    void visitBucket(std::uint32_t bucket, Visit visit) const;
    // Puts ball at the front of the late arrivals of bucket, or takes it out
    // of the late arrivals it is among.
    void linkLate(std::uint32_t ball, std::uint32_t bucket);
    void unlinkLate(std::uint32_t ball);

    // The sorted balls of bucket b are slots first_[b] to first_[b + 1]; the
    // last bucket holds the balls without a cube.
    std::vector<std::uint32_t> first_;
    std::vector<float> xs_;
    std::vector<float> ys_;
    std::vector<float> zs_;
    // The ball of each slot. Where it left the bucket, its x is infinite,
    // outside every box that can be asked about.
    std::vector<std::uint32_t> slotBall_;
    // Per ball: its bucket, its slot (none once it has left it), and its
    // neighbours among the late arrivals.
    std::vector<std::uint32_t> bucket_;
    std::vector<std::uint32_t> slot_;
    std::vector<std::uint32_t> lateHead_;
    std::vector<std::uint32_t> lateNext_;
    std::vector<std::uint32_t> latePrevious_;
    // Every ball's place as last filed, four floats per ball.
    std::vector<float> places_;
    std::uint32_t mask_ = 0;
    // Balls that have left their sorted slot since the last sort; past
    // mostLateFrom, or one in mostLateShare of the balls if more, they are
    // sorted again.
    std::size_t lateCount_ = 0;
    static constexpr std::size_t mostLateFrom = 256;
    static constexpr std::size_t mostLateShare = 16;
};

template <typename Visit>
void BallCells::visitBucket(std::uint32_t bucket, Visit visit) const {
    for (std::uint32_t slot = first_[bucket], end = first_[bucket + 1]; slot < end; ++slot) {
        if (xs_[slot] != INFINITY) {
            visit(slotBall_[slot]);
        }
    }
    for (std::uint32_t ball = lateHead_[bucket]; ball != none; ball = lateNext_[ball]) {
        visit(ball);
    }
}

template <typename Visit>
bool BallCells::visitRing(const float* centre, int ring, Visit visit) const {
    int cell[3];
    if (!cellOf(centre, cell)) {
        return false;
    }
    if (ring == 0) {
        visitBucket(mask_ + 1, visit);
    }
    for (int x = -ring; x <= ring; ++x) {
        for (int y = -ring; y <= ring; ++y) {
            const bool onFace = x == -ring || x == ring || y == -ring || y == ring;
            // Inside the shell only its two z faces.
            const int zStep = onFace || ring == 0 ? 1 : 2 * ring;
            for (int z = -ring; z <= ring; z += zStep) {
                visitBucket(hashCell(cell[0] + x, cell[1] + y, cell[2] + z) & mask_, visit);
            }
        }
    }
    return true;
}

template <typename Near>
bool BallCells::mark(const float* low, const float* high, std::uint64_t* bits, std::uint64_t* words,
                     std::size_t& firstWord, std::size_t& lastWord, Near near) const {
    int lowCell[3];
    int highCell[3];
    if (!cellRange(low, high, lowCell, highCell)) {
        return false;
    }
    // The word range is kept in locals, which the stores into bits cannot
    // alias.
    std::size_t first = firstWord;
    std::size_t last = lastWord;
    const auto markBall = [&](std::uint32_t ball) {
        const std::size_t word = ball >> 6;
        bits[word] |= std::uint64_t(1) << (ball & 63u);
        words[word >> 6] |= std::uint64_t(1) << (word & 63u);
        first = std::min(first, word);
        last = std::max(last, word);
    };
    const auto scan = [&](std::uint32_t bucket) {
        std::uint32_t slot = first_[bucket];
        const std::uint32_t end = first_[bucket + 1];
        for (; slot + 4 <= end; slot += 4) {
            unsigned lanes = near(loadLanes(&xs_[slot]), loadLanes(&ys_[slot]), loadLanes(&zs_[slot]));
            for (; lanes != 0; lanes &= lanes - 1) {
                markBall(slotBall_[slot + static_cast<std::uint32_t>(__builtin_ctz(lanes))]);
            }
        }
        for (; slot < end; ++slot) {
            if (near(splat(xs_[slot]), splat(ys_[slot]), splat(zs_[slot])) & 1u) {
                markBall(slotBall_[slot]);
            }
        }
        for (std::uint32_t ball = lateHead_[bucket]; ball != none; ball = lateNext_[ball]) {
            const float* place = &places_[4 * ball];
            if (near(splat(place[0]), splat(place[1]), splat(place[2])) & 1u) {
                markBall(ball);
            }
        }
    };
    for (int x = lowCell[0]; x <= highCell[0]; ++x) {
        for (int y = lowCell[1]; y <= highCell[1]; ++y) {
            for (int z = lowCell[2]; z <= highCell[2]; ++z) {
                scan(hashCell(x, y, z) & mask_);
            }
        }
    }
    scan(mask_ + 1);
    firstWord = first;
    lastWord = last;
    return true;
}

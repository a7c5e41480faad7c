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
// leaves one out. The cubes of a row along z take buckets one after the
// other, so that the balls of a few such cubes are one run of the columns,
// read four at a time. Balls whose centre is not finite or far out have no
// cube and are looked at by every query.
class BallCells {
public:
    // Edge of a cube: three radii of a ball. A row of cubes is read as one
    // run, so what a larger cube costs is mostly the balls it adds to the
    // run; the box of a slow pass then spans two or three cubes a side
    // instead of three or four, which halves the rows it reads.
    static constexpr float cellSize = 9.0f;
    // A box spanning more cubes than this is cheaper to answer by looking
    // at every ball.
    static constexpr int maxCells = 125;

    // Files every ball by its place; places holds four floats per ball
    // (x, y, z, radius). A ball whose entry of unfiled is set is left out
    // of every cube (no query writes or visits it) until update files it.
    void rebuild(const std::vector<float>& places, const std::vector<std::uint8_t>* unfiled = nullptr);
    // Files ball i again after its place changed, or for the first time.
    void update(std::size_t i, const float* place);

    // Writes from out on, once each, every ball filed in a cube that the
    // box low..high meets (and every ball without a cube) for which
    // near(x, y, z) of its centre holds and whose bit in seen is clear,
    // setting that bit; returns the end of what it wrote. So every ball
    // whose centre lies in the box and passes near is written, and maybe
    // others that pass near, in no particular order. Null, with nothing
    // written, when the box is not finite or spans more than maxCells
    // cubes: then every ball must be looked at. seen has a bit for every
    // ball, and out room for every ball. near takes the centres of four
    // balls, lane by lane, and returns bit k set for lane k when it holds:
    // the balls of a row of cubes lie side by side and are asked four at a
    // time.
    template <typename Near>
    std::uint32_t* gather(const float* low, const float* high, std::uint64_t* seen, std::uint32_t* out,
                          Near near) const;

    // Calls visit(k) for every ball k filed in a cube whose cube distance
    // (the largest difference of the three cube coordinates) from the cube
    // of centre is ring, and for the balls without a cube when ring is 0; a
    // ball may be visited more than once. False, visiting nothing, when
    // centre has no cube. Every ball not yet visited after rings 0 to r lies
    // farther from centre than ringReach(centre, r).
    template <typename Visit>
    bool visitRing(const float* centre, int ring, Visit visit) const;
    // A length that every ball outside the cubes of rings 0 to ring about
    // centre exceeds, also as the float length of the difference of the
    // centres works it out; centre must have a cube.
    static float ringReach(const float* centre, int ring);

private:
    static constexpr std::uint32_t none = 0xffffffffu;
    // The bucket of a ball left out of every cube.
    static constexpr std::uint32_t unfiledBucket = none;
    // Blank places past the last slot, so that four slots can be read from
    // any slot on.
    static constexpr std::size_t padding = 3;
    // What ringReach takes off for rounding, a share of the coordinates.
    static constexpr float ringSlack = 1.0e-5f;

    // The cube coordinates of a place; false when it has none.
    static bool cellOf(const float* place, int* cell);
    // The cubes that the box low..high meets, low to high on each axis;
    // false when they are too many or the box is not finite.
    static bool cellRange(const float* low, const float* high, int* lowCell, int* highCell);

    // The bucket of cube (x, y, 0); cube (x, y, z) takes the z-th after it.
    static std::uint32_t hashRow(int x, int y) {
        return static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
    }
    std::uint32_t bucketOfCell(int x, int y, int z) const {
        return (hashRow(x, y) + static_cast<std::uint32_t>(z)) & mask_;
    }
    std::uint32_t bucketOf(const float* place) const;
    // Sorts the balls filed into their buckets' slots, by the bucket each
    // holds, and empties the late arrivals.
    void sortByBucket();
    // Calls visitRun(first, end) on the sorted slots and visitLate(ball) on
    // the late arrivals of count buckets from bucket on, wrapping round
    // after the last bucket that holds cubes.
    template <typename VisitRun, typename VisitLate>
    void visitBuckets(std::uint32_t bucket, std::uint32_t count, VisitRun visitRun,
                      VisitLate visitLate) const;
    // Calls visit(k) for every ball of count buckets from bucket on.
    template <typename Visit>
    void visitBalls(std::uint32_t bucket, std::uint32_t count, Visit visit) const;
    // Puts ball at the front of the late arrivals of bucket, or takes it out
    // of the late arrivals it is among.
    void linkLate(std::uint32_t ball, std::uint32_t bucket);
    void unlinkLate(std::uint32_t ball);

    // The sorted balls of bucket b are slots first_[b] to first_[b + 1]; the
    // last bucket holds the balls without a cube.
    std::vector<std::uint32_t> first_;
    // Per slot, and padding blanks after the last.
    std::vector<float> xs_;
    std::vector<float> ys_;
    std::vector<float> zs_;
    // The ball of each slot. Where it left the bucket, its x is infinite,
    // outside every box that can be asked about.
    std::vector<std::uint32_t> slotBall_;
    // Per ball: its bucket (unfiledBucket for one left out), its slot (none
    // once it has left it), and its neighbours among the late arrivals.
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

template <typename VisitRun, typename VisitLate>
void BallCells::visitBuckets(std::uint32_t bucket, std::uint32_t count, VisitRun visitRun,
                             VisitLate visitLate) const {
    // The buckets of the cubes are 0 to mask_; a row that runs past the last
    // goes on from the first, and one longer than all of them reads each once.
    count = std::min(count, mask_ + 1);
    const std::uint32_t head = std::min(count, mask_ + 1 - bucket);
    visitRun(first_[bucket], first_[bucket + head]);
    if (head < count) {
        visitRun(first_[0], first_[count - head]);
    }
    for (std::uint32_t k = 0; k < count; ++k) {
        for (std::uint32_t ball = lateHead_[(bucket + k) & mask_]; ball != none; ball = lateNext_[ball]) {
            visitLate(ball);
        }
    }
}

template <typename Visit>
void BallCells::visitBalls(std::uint32_t bucket, std::uint32_t count, Visit visit) const {
    visitBuckets(
        bucket, count,
        [&](std::uint32_t slot, std::uint32_t end) {
            for (; slot < end; ++slot) {
                if (xs_[slot] != INFINITY) {
                    visit(slotBall_[slot]);
                }
            }
        },
        visit);
}

template <typename Visit>
bool BallCells::visitRing(const float* centre, int ring, Visit visit) const {
    int cell[3];
    if (!cellOf(centre, cell)) {
        return false;
    }
    if (ring == 0) {
        const std::uint32_t outside = mask_ + 1;
        for (std::uint32_t slot = first_[outside], end = first_[outside + 1]; slot < end; ++slot) {
            if (xs_[slot] != INFINITY) {
                visit(slotBall_[slot]);
            }
        }
        for (std::uint32_t ball = lateHead_[outside]; ball != none; ball = lateNext_[ball]) {
            visit(ball);
        }
    }
    const std::uint32_t side = static_cast<std::uint32_t>(2 * ring + 1);
    for (int x = -ring; x <= ring; ++x) {
        for (int y = -ring; y <= ring; ++y) {
            const int z = cell[2] - ring;
            if (x == -ring || x == ring || y == -ring || y == ring) {
                // A row on the shell's x or y faces: all of it.
                visitBalls(bucketOfCell(cell[0] + x, cell[1] + y, z), side, visit);
            } else {
                // Inside the shell only its two z faces.
                visitBalls(bucketOfCell(cell[0] + x, cell[1] + y, z), 1, visit);
                visitBalls(bucketOfCell(cell[0] + x, cell[1] + y, cell[2] + ring), 1, visit);
            }
        }
    }
    return true;
}

template <typename Near>
std::uint32_t* BallCells::gather(const float* low, const float* high, std::uint64_t* seen, std::uint32_t* out,
                                 Near near) const {
    int lowCell[3];
    int highCell[3];
    if (!cellRange(low, high, lowCell, highCell)) {
        return nullptr;
    }
    const auto take = [&](std::uint32_t ball) {
        // A bucket that two cubes of the box share is read twice.
        std::uint64_t& word = seen[ball >> 6];
        const std::uint64_t bit = std::uint64_t(1) << (ball & 63u);
        if ((word & bit) == 0) {
            word |= bit;
            *out++ = ball;
        }
    };
    const auto scanRun = [&](std::uint32_t slot, std::uint32_t end) {
        // Four slots at a time; the lanes past the end (the next bucket's, or
        // blanks) are dropped.
        for (; slot < end; slot += 4) {
            unsigned lanes = near(loadLanes(&xs_[slot]), loadLanes(&ys_[slot]), loadLanes(&zs_[slot]));
            if (end - slot < 4) {
                lanes &= (1u << (end - slot)) - 1u;
            }
            for (; lanes != 0; lanes &= lanes - 1) {
                take(slotBall_[slot + static_cast<std::uint32_t>(__builtin_ctz(lanes))]);
            }
        }
    };
    const auto scanLate = [&](std::uint32_t ball) {
        const float* place = &places_[4 * ball];
        if (near(splat(place[0]), splat(place[1]), splat(place[2])) & 1u) {
            take(ball);
        }
    };
    const std::uint32_t rowLength = static_cast<std::uint32_t>(highCell[2] - lowCell[2] + 1);
    for (int x = lowCell[0]; x <= highCell[0]; ++x) {
        for (int y = lowCell[1]; y <= highCell[1]; ++y) {
            visitBuckets(bucketOfCell(x, y, lowCell[2]), rowLength, scanRun, scanLate);
        }
    }
    const std::uint32_t outside = mask_ + 1;
    scanRun(first_[outside], first_[outside + 1]);
    for (std::uint32_t ball = lateHead_[outside]; ball != none; ball = lateNext_[ball]) {
        scanLate(ball);
    }
    return out;
}

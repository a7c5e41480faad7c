#include "physics/ball_cells.h"

#include <algorithm>
#include <cmath>

namespace {

// Cube coordinates stay well inside int, and the cubes of one box are few.
constexpr float cellLimit = 1.0e6f;

// The cube coordinate of a value, false when there is none.
bool coordinateOf(float value, int& cell) {
    const float scaled = std::floor(value / BallCells::cellSize);
    if (!(std::fabs(scaled) < cellLimit)) {
        return false;  // not finite, or too far out to count in int
    }
    cell = static_cast<int>(scaled);
    return true;
}

}  // namespace

bool BallCells::cellOf(const float* place, int* cell) {
    return coordinateOf(place[0], cell[0]) && coordinateOf(place[1], cell[1]) &&
           coordinateOf(place[2], cell[2]);
}

std::uint32_t BallCells::bucketOf(const float* place) const {
    int cell[3];
    if (cellOf(place, cell)) {
        return bucketOfCell(cell[0], cell[1], cell[2]);
    }
    return mask_ + 1;
}

float BallCells::ringReach(const float* centre, int ring) {
    float reach = INFINITY;
    float largest = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        int cell = 0;
        coordinateOf(centre[axis], cell);
        // The faces of the rings' box on this axis; the products are whole
        // numbers well inside a float's exact range.
        const float below = static_cast<float>(cell - ring) * cellSize;
        const float above = static_cast<float>(cell + ring + 1) * cellSize;
        reach = std::min(reach, std::min(centre[axis] - below, above - centre[axis]));
        largest = std::max(largest, std::fabs(centre[axis]));
    }
    // A ball is filed by its rounded quotient, which may put it a
    // ten-millionth of its coordinate on the wrong side of a face, and a
    // length rounds by a few ten-millionths of itself: a hundred-thousandth
    // of the coordinates and of the box covers both many times over.
    return reach - ringSlack * (largest + static_cast<float>(ring + 1) * cellSize);
}

void BallCells::rebuild(const std::vector<float>& places, const std::vector<std::uint8_t>* unfiled) {
    const std::size_t count = places.size() / 4;
    // Twice as many buckets as balls, a power of two, keeps the buckets short.
    std::size_t buckets = 16;
    while (buckets < 2 * count) {
        buckets *= 2;
    }
    mask_ = static_cast<std::uint32_t>(buckets - 1);
    if (&places != &places_) {
        places_ = places;
    }
    bucket_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        bucket_[i] = unfiled != nullptr && (*unfiled)[i] != 0 ? unfiledBucket : bucketOf(&places[4 * i]);
    }
    sortByBucket();
}

void BallCells::sortByBucket() {
    const std::size_t count = bucket_.size();
    const std::size_t buckets = std::size_t(mask_) + 1;
    lateCount_ = 0;
    slot_.resize(count);
    lateNext_.assign(count, none);
    latePrevious_.assign(count, none);
    lateHead_.assign(buckets + 1, none);
    // A counting sort by bucket, balls of one bucket in list order.
    first_.assign(buckets + 2, 0);
    std::size_t filed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (bucket_[i] != unfiledBucket) {
            ++first_[bucket_[i] + 1];
            ++filed;
        }
    }
    for (std::size_t b = 1; b < first_.size(); ++b) {
        first_[b] += first_[b - 1];
    }
    xs_.resize(filed + padding);
    ys_.resize(filed + padding);
    zs_.resize(filed + padding);
    for (std::size_t slot = filed; slot < filed + padding; ++slot) {
        xs_[slot] = INFINITY;
        ys_[slot] = INFINITY;
        zs_[slot] = INFINITY;
    }
    slotBall_.resize(filed);
    // first_[b] counts up through bucket b's slots, ending where bucket b + 1
    // begins; shifted back afterwards.
    for (std::size_t i = 0; i < count; ++i) {
        if (bucket_[i] == unfiledBucket) {
            slot_[i] = none;
            continue;
        }
        const std::uint32_t slot = first_[bucket_[i]]++;
        slot_[i] = slot;
        slotBall_[slot] = static_cast<std::uint32_t>(i);
        xs_[slot] = places_[4 * i];
        ys_[slot] = places_[4 * i + 1];
        zs_[slot] = places_[4 * i + 2];
    }
    for (std::size_t b = first_.size() - 1; b > 0; --b) {
        first_[b] = first_[b - 1];
    }
    first_[0] = 0;
}

void BallCells::update(std::size_t i, const float* place) {
    const std::uint32_t ball = static_cast<std::uint32_t>(i);
    std::copy(place, place + 4, &places_[4 * i]);
    const std::uint32_t bucket = bucketOf(place);
    if (bucket == bucket_[ball]) {
        if (slot_[ball] != none) {
            xs_[slot_[ball]] = place[0];
            ys_[slot_[ball]] = place[1];
            zs_[slot_[ball]] = place[2];
        }
        return;
    }
    if (slot_[ball] != none) {
        xs_[slot_[ball]] = INFINITY;
        slot_[ball] = none;
        ++lateCount_;
    } else if (bucket_[ball] == unfiledBucket) {
        // Filed for the first time: a late arrival, too.
        ++lateCount_;
    } else {
        unlinkLate(ball);
    }
    linkLate(ball, bucket);
    // A crowd that moves as one (balls that start inside each other and are
    // pushed apart) would make the late lists long, and walking them costs
    // far more than the sorted columns: sort again. The storage is all in
    // place, so this allocates nothing.
    if (lateCount_ > std::max(mostLateFrom, places_.size() / 4 / mostLateShare)) {
        sortByBucket();
    }
}

void BallCells::linkLate(std::uint32_t ball, std::uint32_t bucket) {
    bucket_[ball] = bucket;
    latePrevious_[ball] = none;
    lateNext_[ball] = lateHead_[bucket];
    if (lateHead_[bucket] != none) {
        latePrevious_[lateHead_[bucket]] = ball;
    }
    lateHead_[bucket] = ball;
}

void BallCells::unlinkLate(std::uint32_t ball) {
    if (latePrevious_[ball] != none) {
        lateNext_[latePrevious_[ball]] = lateNext_[ball];
    } else {
        lateHead_[bucket_[ball]] = lateNext_[ball];
    }
    if (lateNext_[ball] != none) {
        latePrevious_[lateNext_[ball]] = latePrevious_[ball];
    }
}

bool BallCells::cellRange(const float* low, const float* high, int* lowCell, int* highCell) {
    if (!cellOf(low, lowCell) || !cellOf(high, highCell)) {
        return false;
    }
    long long cells = 1;
    for (int axis = 0; axis < 3; ++axis) {
        cells *= std::max(0, highCell[axis] - lowCell[axis] + 1);
    }
    return cells <= maxCells;
}

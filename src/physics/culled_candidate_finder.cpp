#include "physics/culled_candidate_finder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "level/triangle.h"
#include "math/lanes.h"
#include "octree/octree_node.h"
#include "physics/ball.h"

namespace {

// Whether the balls gathered lie close enough together in the list that
// reading the words of their bits from the first to the last is cheaper
// than sorting them; gives that range of words.
bool denseInList(const std::uint32_t* begin, const std::uint32_t* end, std::size_t& firstWord,
                 std::size_t& lastWord) {
    std::uint32_t lowest = *begin;
    std::uint32_t highest = *begin;
    for (const std::uint32_t* k = begin + 1; k != end; ++k) {
        lowest = std::min(lowest, *k);
        highest = std::max(highest, *k);
    }
    firstWord = lowest >> 6;
    lastWord = highest >> 6;
    return lastWord - firstWord < 4 * static_cast<std::size_t>(end - begin);
}

// Rings of cubes about a ball looked at for its nearest ball before
// every ball is looked at instead: 9 cubes on an edge, 36 units away.
constexpr int maxKickRing = 4;

// The same ends and radius, as the floats compare.
bool sameMotion(const SphereMotion& a, const SphereMotion& b) {
    return a.start.x == b.start.x && a.start.y == b.start.y && a.start.z == b.start.z && a.end.x == b.end.x &&
           a.end.y == b.end.y && a.end.z == b.end.z && a.radius == b.radius;
}

}  // namespace

CulledCandidateFinder::CulledCandidateFinder() = default;

void CulledCandidateFinder::beginStep(const std::vector<Ball*>& balls) {
    ballCount_ = balls.size();
    nearBalls_.resize(ballCount_);
    ballPlaces_.resize(4 * ballCount_);
    // The columns end in a few places that no ball takes, far from any pass.
    columnSize_ = (ballCount_ + 3) / 4 * 4;
    ballColumns_.resize(3 * columnSize_);
    kinds_.resize(ballCount_);
    for (std::size_t k = ballCount_; k < columnSize_; ++k) {
        for (int axis = 0; axis < 3; ++axis) {
            ballColumns_[axis * columnSize_ + k] = INFINITY;
        }
    }
    largestRadius_ = 0.0f;
    for (std::size_t i = 0; i < ballCount_; ++i) {
        storePlace(i, *balls[i]);
    }
    kindCounts_ = {0, 0};
    for (const int kind : kinds_) {
        if (kind == 1 || kind == 2) {
            ++kindCounts_[kind - 1];
        }
    }
    if (reachCaches_.size() != ballCount_) {
        reachCaches_.resize(ballCount_);
        cachedBalls_.resize(ballCount_);
        std::fill(cachedBalls_.begin(), cachedBalls_.end(), nullptr);
    }
    for (std::size_t i = 0; i < ballCount_; ++i) {
        if (cachedBalls_[i] != balls[i]) {
            cachedBalls_[i] = balls[i];
            reachCaches_[i].clear();
        }
    }
    // Up to a few hundred balls, looking at each in turn costs less than the cubes.
    useCells_ = ballCount_ > cellsFrom;
    stackedCount_ = 0;
    if (useCells_) {
        makeStacks(balls);
        cells_.rebuild(ballPlaces_, stackedCount_ > 0 ? &stacked_ : nullptr);
        nearBits_.assign((ballCount_ + 63) / 64, 0);
        nearIndices_.resize(ballCount_);
        keptNear_.resize(ballCount_);
    }
    nearKept_ = false;
}

void CulledCandidateFinder::makeStacks(const std::vector<Ball*>& balls) {
    stacks_.clear();
    stackMembers_.clear();
    stackPlaces_.clear();
    unplaced_.clear();
    for (std::size_t k = 0; k < ballCount_; ++k) {
        if (!balls[k]->placed) {
            unplaced_.push_back(static_cast<std::uint32_t>(k));
        }
    }
    if (stackOf_.size() != ballCount_ || unplaced_.size() > 1) {
        stackOf_.assign(ballCount_, noStack);
        stacked_.assign(ballCount_, 0);
    }
    if (unplaced_.size() < 2) {
        return;
    }
    // By the bits of the place, then in list order: the balls of one place
    // side by side.
    const auto bitsOf = [&](std::uint32_t k, std::uint32_t* bits) {
        std::memcpy(bits, &ballPlaces_[4 * std::size_t(k)], 4 * sizeof(float));
    };
    std::sort(unplaced_.begin(), unplaced_.end(), [&](std::uint32_t a, std::uint32_t b) {
        std::uint32_t first[4];
        std::uint32_t second[4];
        bitsOf(a, first);
        bitsOf(b, second);
        const int order = std::memcmp(first, second, sizeof(first));
        return order != 0 ? order < 0 : a < b;
    });
    for (std::size_t run = 0; run < unplaced_.size();) {
        std::uint32_t bits[4];
        bitsOf(unplaced_[run], bits);
        std::size_t runEnd = run + 1;
        for (; runEnd < unplaced_.size(); ++runEnd) {
            std::uint32_t other[4];
            bitsOf(unplaced_[runEnd], other);
            if (std::memcmp(bits, other, sizeof(bits)) != 0) {
                break;
            }
        }
        if (runEnd - run >= stackFrom) {
            const std::uint32_t stack = static_cast<std::uint32_t>(stacks_.size());
            stacks_.push_back({static_cast<std::uint32_t>(stackMembers_.size()),
                               static_cast<std::uint32_t>(stackMembers_.size() + (runEnd - run))});
            const float* place = &ballPlaces_[4 * std::size_t(unplaced_[run])];
            stackPlaces_.insert(stackPlaces_.end(), place, place + 4);
            for (std::size_t m = run; m < runEnd; ++m) {
                stackMembers_.push_back(unplaced_[m]);
                stackOf_[unplaced_[m]] = stack;
                stacked_[unplaced_[m]] = 1;
            }
            stackedCount_ += runEnd - run;
        }
        run = runEnd;
    }
    if (stackedCount_ > 0) {
        // The box of the stacks' centres: a search clear of it gathers none.
        // A centre not finite is near every search, and so is the box then.
        bool finitePlaces = true;
        for (int axis = 0; axis < 3; ++axis) {
            stacksLow_[axis] = INFINITY;
            stacksHigh_[axis] = -INFINITY;
        }
        for (std::size_t place = 0; place < stackPlaces_.size(); place += 4) {
            for (int axis = 0; axis < 3; ++axis) {
                const float value = stackPlaces_[place + axis];
                finitePlaces = finitePlaces && std::isfinite(value);
                stacksLow_[axis] = std::min(stacksLow_[axis], value);
                stacksHigh_[axis] = std::max(stacksHigh_[axis], value);
            }
        }
        if (!finitePlaces) {
            std::fill(stacksLow_, stacksLow_ + 3, -INFINITY);
            std::fill(stacksHigh_, stacksHigh_ + 3, INFINITY);
        }
        stackCells_.rebuild(stackPlaces_);
        stackBits_.assign((stacks_.size() + 63) / 64, 0);
        stackIndices_.resize(stacks_.size());
        nearStacks_.resize(stacks_.size());
    }
}

void CulledCandidateFinder::leaveStack(std::size_t k) {
    Stack& stack = stacks_[stackOf_[k]];
    stackOf_[k] = noStack;
    stacked_[k] = 0;
    --stackedCount_;
    std::uint32_t* const first = stackMembers_.data() + stack.first;
    std::uint32_t* const last = stackMembers_.data() + stack.last;
    // Balls are placed in list order, so that the first member leaves first.
    if (*first == k) {
        ++stack.first;
    } else {
        std::uint32_t* member = std::find(first, last, static_cast<std::uint32_t>(k));
        std::copy(member + 1, last, member);
        --stack.last;
    }
    cells_.update(k, &ballPlaces_[4 * k]);
}

void CulledCandidateFinder::ballDone(std::size_t i, const Ball& ball) {
    // The balls kept for a search stand where they stood.
    nearKept_ = false;
    if (useCells_ && stackOf_[i] != noStack) {
        leaveStack(i);
    }
    storePlace(i, ball);
    if (useCells_) {
        cells_.update(i, &ballPlaces_[4 * i]);
    }
}

void CulledCandidateFinder::storePlace(std::size_t i, const Ball& ball) {
    const Vector3 position = ball.position();
    float* place = &ballPlaces_[4 * i];
    place[0] = position.x;
    place[1] = position.y;
    place[2] = position.z;
    place[3] = ball.radius;
    kinds_[i] = ball.kind;
    ballColumns_[i] = position.x;
    ballColumns_[columnSize_ + i] = position.y;
    ballColumns_[2 * columnSize_ + i] = position.z;
    // A radius that is not a number reaches every ball, as the plain test has it.
    largestRadius_ = std::isnan(ball.radius) ? INFINITY : std::max(largestRadius_, ball.radius);
}

bool CulledCandidateFinder::missesTree(const OctreeNode& root, const Vector3& centre, float radius) {
    // The walk of every query begins with the test of the tree's box against
    // the cube; of it only the side that a pile's top leaves behind, as
    // that test works it out.
    return centre.y - radius > root.box.max(1);
}

void CulledCandidateFinder::findTriangles(const OctreeNode& root, std::size_t i, const SphereMotion& motion) {
    triangles_.clear();
    onlyReachable_ = true;
    const Vector3& p0 = motion.start;
    const float queryRadius = (motion.end - p0).length() + motion.radius;
    // Every usable triangle within the radius of the start is kept.
    takenFrom(&root, p0, queryRadius, motion.radius);
    listMotion_ = motion;
    // Not even the reach kept for the ball is brought where there is none.
    if (missesTree(root, p0, queryRadius)) {
        return;
    }
    const std::size_t all =
        root.collectReachable(triangles_, p0, queryRadius, motion.widened(cullMargin), reachCaches_[i]);
    // Room for all of them, so that a pass that needs them all (a ball that
    // starts inside a triangle is pushed out among all) finds it there as a
    // warm pass of the exact finder would; grown as the list grows, so that
    // a few new largest counts allocate only a few times.
    if (all > triangles_.capacity()) {
        triangles_.reserve(std::max(all, 2 * triangles_.capacity()));
    }
}

void CulledCandidateFinder::findCrossable(const OctreeNode& root, const Vector3& centre, float radius) {
    triangles_.clear();
    // Not the list of a pass's motion: the step asks for that again.
    onlyReachable_ = false;
    takenFrom(&root, centre, radius, radius);
    if (missesTree(root, centre, radius)) {
        return;
    }
    root.collectReachable(triangles_, centre, radius, {centre, centre, radius + cullMargin});
}

void CulledCandidateFinder::findPushable(const OctreeNode& root, const SphereMotion& motion) {
    triangles_.clear();
    onlyReachable_ = false;
    const Vector3& p0 = motion.start;
    const float queryRadius = (motion.end - p0).length() + motion.radius;
    const float complete = pushReach(motion.radius);
    takenFrom(&root, p0, queryRadius, complete);
    // Within reach of the motion as well: after a push out of balls the
    // pass may sweep this list.
    root.collectReachable(triangles_, p0, queryRadius,
                          {p0, motion.end, std::max(complete, motion.radius) + cullMargin});
}

void CulledCandidateFinder::earliestTriangleContact(const SphereMotion& motion, EarliestContact& contact) {
    // The box that the sphere sweeps in this pass, with the margin.
    const BoundingBox swept = motion.widened(cullMargin).box();
    beginRecall();
    // The reach query of the same motion has left out every triangle that
    // the test below would.
    const bool inSweptBox = onlyReachable_ && sameMotion(listMotion_, motion);
    for (const Triangle* triangle : triangles_) {
        if (!inSweptBox &&
            ((!onlyReachable_ && !triangle->usable()) || !swept.meets(BoundingBox::around(*triangle)))) {
            continue;
        }
        // A repeat gives the very times of the first time: none of them a
        // contact changes nothing again, and the others are merged again as
        // they came, which adds the normal to the sum once more. So does a
        // result without a contact, the first time.
        if (const TriangleSweep* first = recall(triangle)) {
            contact.keep(*first);
            continue;
        }
        TriangleSweep& sweep = remember(triangle);
        sweepTriangle(motion, *triangle, contact.epsilon, sweep);
        contact.keep(sweep);
    }
}

void CulledCandidateFinder::beginRecall() {
    testedCount_ = 0;
    if (++recallPass_ == 0) {
        // Once in four billion passes the stamps come round: forget them all.
        for (RecallSlot& slot : recallSlots_) {
            slot.pass = 0;
        }
        recallPass_ = 1;
    }
}

std::size_t CulledCandidateFinder::recallSlot(const Triangle* triangle) {
    // Fibonacci hashing of the address; the low bits are the same for all.
    const std::uint64_t address = reinterpret_cast<std::uintptr_t>(triangle) >> 3;
    return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ull) >> (64 - recallBits));
}

const TriangleSweep* CulledCandidateFinder::recall(const Triangle* triangle) const {
    // Open addressing: the slots of this pass stand in a run from the hash.
    for (std::size_t slot = recallSlot(triangle);; slot = (slot + 1) % recallSlots_.size()) {
        const RecallSlot& entry = recallSlots_[slot];
        if (entry.pass != recallPass_) {
            return nullptr;
        }
        if (entry.triangle == triangle) {
            return &tested_[entry.tested];
        }
    }
}

TriangleSweep& CulledCandidateFinder::remember(const Triangle* triangle) {
    // At most half the slots are taken, so a run always ends.
    if (testedCount_ == maxRecalled) {
        return unrecalled_;
    }
    std::size_t slot = recallSlot(triangle);
    while (recallSlots_[slot].pass == recallPass_) {
        slot = (slot + 1) % recallSlots_.size();
    }
    recallSlots_[slot] = {triangle, recallPass_, static_cast<std::uint32_t>(testedCount_)};
    return tested_[testedCount_++];
}

inline __attribute__((always_inline)) bool CulledCandidateFinder::keepsNear(std::size_t i, const Vector3& p0,
                                                                            float reach, const float* low,
                                                                            const float* high) const {
    if (!nearKept_ || keptBall_ != i) {
        return false;
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (!(low[axis] >= keptLow_[axis] && high[axis] <= keptHigh_[axis])) {
            return false;
        }
    }
    // A centre within reach of p0 lies within reach plus the distance of p0
    // from the kept rise (the kept start when it has none); the margin in
    // both reaches is far above the rounding of either test.
    return distanceFromKept(p0) + reach <= keptReach_;
}

float CulledCandidateFinder::distanceFromKept(const Vector3& p) const {
    const float above = p.y - keptStart_.y;
    const float dy = above < 0.0f ? above : (above > keptRise_ ? above - keptRise_ : 0.0f);
    return keptRise_ == 0.0f ? (p - keptStart_).length()
                             : Vector3(p.x - keptStart_.x, dy, p.z - keptStart_.z).length();
}

float CulledCandidateFinder::keptCover(const Vector3& p) const {
    // Inside the kept sphere and box, less far more than the rounding of the
    // tests that kept the balls and of the lengths the search compares.
    constexpr float roundingRoom = 1.0e-3f;
    float cover = keptReach_ - distanceFromKept(p);
    const float at[3] = {p.x, p.y, p.z};
    for (int axis = 0; axis < 3; ++axis) {
        cover = std::min({cover, at[axis] - keptLow_[axis], keptHigh_[axis] - at[axis]});
    }
    return cover - roundingRoom;
}

inline __attribute__((always_inline)) bool CulledCandidateFinder::keepNear(std::size_t i, const Vector3& p0,
                                                                           float reach, const float* low,
                                                                           const float* high, float room,
                                                                           float rise, bool grouped,
                                                                           std::size_t& stackCount) {
    nearKept_ = false;
    keptCount_ = 0;
    float roomyLow[3];
    float roomyHigh[3];
    for (int axis = 0; axis < 3; ++axis) {
        roomyLow[axis] = low[axis] - room;
        roomyHigh[axis] = high[axis] + room;
    }
    roomyHigh[1] += rise;
    const float roomyReach = reach + room;
    const Lanes px = splat(p0.x);
    const Lanes py = splat(p0.y);
    const Lanes pz = splat(p0.z);
    const Lanes reachSquared = splat(roomyReach * roomyReach);
    std::uint32_t* const gathered = nearIndices_.data();
    std::uint32_t* end = nullptr;
    // The stacks there, as one or ball by ball. Their members leave them as
    // they are placed, so the balls about stacks are not kept.
    bool stacksNear = false;
    const auto gatherAbout = [&](auto near) {
        end = cells_.gather(roomyLow, roomyHigh, nearBits_.data(), gathered, near);
        if (end == nullptr || stackedCount_ == 0) {
            return;
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (!(roomyLow[axis] <= stacksHigh_[axis] && roomyHigh[axis] >= stacksLow_[axis])) {
                return;
            }
        }
        // A gather of its own, so that the one above stays inlined.
        const auto nearStack = [&](Lanes x, Lanes y, Lanes z) { return near(x, y, z); };
        std::uint32_t* const stacksEnd =
            stackCells_.gather(roomyLow, roomyHigh, stackBits_.data(), stackIndices_.data(), nearStack);
        for (const std::uint32_t* s = stackIndices_.data(); s != stacksEnd; ++s) {
            stackBits_[*s >> 6] = 0;
            const Stack& stack = stacks_[*s];
            if (stack.first == stack.last) {
                continue;
            }
            stacksNear = true;
            const std::uint32_t* first = stackMembers_.data() + stack.first;
            const std::uint32_t* last = stackMembers_.data() + stack.last;
            if (grouped) {
                const float* place = &stackPlaces_[4 * std::size_t(*s)];
                nearStacks_[stackCount++] = {place[0], place[1], place[2], place[3], first, last};
                continue;
            }
            for (const std::uint32_t* k = first; k != last; ++k) {
                nearBits_[*k >> 6] |= std::uint64_t(1) << (*k & 63u);
                *end++ = *k;
            }
        }
    };
    if (rise == 0.0f) {
        // Of the balls in its cubes, those within reach of p0 as the scan has
        // it, four at a time.
        gatherAbout([&](Lanes x, Lanes y, Lanes z) {
            const Lanes dx = x - px;
            const Lanes dy = y - py;
            const Lanes dz = z - pz;
            return ~laneBits(dx * dx + dy * dy + dz * dz > reachSquared) & allLaneBits;
        });
    } else {
        // Those within reach of the rise from p0 straight up: of the point of
        // it nearest to each centre.
        const Lanes zero = splat(0.0f);
        const Lanes top = splat(rise);
        gatherAbout([&](Lanes x, Lanes y, Lanes z) {
            const Lanes dx = x - px;
            const Lanes above = y - py;
            const Lanes dy = select(above < zero, above, select(above > top, above - top, zero));
            const Lanes dz = z - pz;
            return ~laneBits(dx * dx + dy * dy + dz * dz > reachSquared) & allLaneBits;
        });
    }
    if (end == nullptr) {
        return false;
    }
    // The balls gathered, in list order, each bit cleared for the next
    // search: sorted, or, where many lie close together in the list (a
    // crowd just made, or a heap), read from their bits word by word.
    NearBall* next = keptNear_.data();
    const std::size_t count = static_cast<std::size_t>(end - gathered);
    std::size_t firstWord = 0;
    std::size_t lastWord = 0;
    if (count >= 32 && denseInList(gathered, end, firstWord, lastWord)) {
        for (std::size_t word = firstWord; word <= lastWord; ++word) {
            std::uint64_t bits = nearBits_[word];
            nearBits_[word] = 0;
            while (bits != 0) {
                const std::size_t k = 64 * word + static_cast<std::size_t>(__builtin_ctzll(bits));
                bits &= bits - 1;
                if (k != i) {
                    next = addNearBall(next, k);
                }
            }
        }
    } else {
        std::sort(gathered, end);
        for (const std::uint32_t* k = gathered; k != end; ++k) {
            nearBits_[*k >> 6] = 0;
            if (*k != i) {
                next = addNearBall(next, *k);
            }
        }
    }
    keptCount_ = static_cast<std::size_t>(next - keptNear_.data());
    nearKept_ = !stacksNear;
    keptBall_ = i;
    keptStart_ = p0;
    keptRise_ = rise;
    keptReach_ = roomyReach;
    std::copy(roomyLow, roomyLow + 3, keptLow_);
    std::copy(roomyHigh, roomyHigh + 3, keptHigh_);
    return true;
}

NearBalls CulledCandidateFinder::nearBalls(std::size_t i, const SphereMotion& motion) {
    return gatherNear(i, motion, false);
}

NearBalls CulledCandidateFinder::nearGroups(std::size_t i, const SphereMotion& motion) {
    return gatherNear(i, motion, true);
}

NearBalls CulledCandidateFinder::gatherNear(std::size_t i, const SphereMotion& motion, bool grouped) {
    if (useCells_ && stackOf_[i] != noStack) {
        // Not a near ball of its own.
        leaveStack(i);
    }
    NearBall* next = nearBalls_.data();
    const Vector3& p0 = motion.start;
    const Vector3 d = motion.end - p0;
    const float motionLength = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The other centre lies farther from p0 than the motion and both radii,
    // with the margin. The largest radius stands for the other's, so that
    // the reach is worked out once.
    const float ballReach = motionLength + motion.radius + largestRadius_ + cullMargin;
    const float ballReachSquared = ballReach * ballReach;
    if (useCells_) {
        // Every ball that the motion may meet has its centre in the box that
        // the sphere sweeps, widened by the other's radius and the margin,
        // and by a hundred-thousandth of the coordinates for their rounding.
        const BoundingBox box =
            BoundingBox::swept(p0, motion.end, motion.radius + largestRadius_ + cullMargin);
        float low[3];
        float high[3];
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = box.min(axis);
            high[axis] = box.max(axis);
            const float slack = 1.0e-5f * std::max(std::fabs(low[axis]), std::fabs(high[axis]));
            low[axis] -= slack;
            high[axis] += slack;
        }
        // A ball's first search of a pass is kept as it is; one that searches
        // again about another place gathers with room to spare, for the
        // searches after it.
        std::size_t stackCount = 0;
        if (!keepsNear(i, p0, ballReach, low, high)) {
            const bool again = nearKept_ && keptBall_ == i;
            // A ball lifted onto the balls it was made in climbs them search
            // after search, straight up: it gathers for the climb ahead.
            const bool climbing =
                again && p0.x == keptStart_.x && p0.z == keptStart_.z && p0.y > keptStart_.y;
            if (!keepNear(i, p0, ballReach, low, high, again ? nearRoom : 0.0f, climbing ? climbRoom : 0.0f,
                          grouped, stackCount)) {
                return {nearBalls_.data(), scanBalls(next, i, p0, ballReachSquared)};
            }
            if (!again) {
                return {keptNear_.data(), keptNear_.data() + keptCount_, nearStacks_.data(),
                        nearStacks_.data() + stackCount};
            }
        }
        // Of the balls kept, those within reach of p0 as the scan below has
        // it: every ball of the box within reach is among them; so of the
        // stacks gathered with them.
        next = keptWithin(next, p0, ballReachSquared);
        NearStack* nextStack = nearStacks_.data();
        for (const NearStack *stack = nextStack, *stacksEnd = stack + stackCount; stack != stacksEnd;
             ++stack) {
            const float dx = stack->x - p0.x;
            const float dy = stack->y - p0.y;
            const float dz = stack->z - p0.z;
            if (!(dx * dx + dy * dy + dz * dz > ballReachSquared)) {
                *nextStack++ = *stack;
            }
        }
        return {nearBalls_.data(), next, nearStacks_.data(), nextStack};
    }
    return {nearBalls_.data(), scanBalls(next, i, p0, ballReachSquared)};
}

NearBall* CulledCandidateFinder::keptWithin(NearBall* next, const Vector3& p0, float reachSquared) const {
    const NearBall* kept = keptNear_.data();
    const NearBall* const keptEnd = kept + keptCount_;
    // Four at a time, lane by lane the float operations of the one at a time
    // below.
    const Lanes px = splat(p0.x);
    const Lanes py = splat(p0.y);
    const Lanes pz = splat(p0.z);
    const Lanes reach = splat(reachSquared);
    for (; keptEnd - kept >= 4; kept += 4) {
        const NearBallLanes four = loadNearBalls(kept);
        const Lanes dx = four.x - px;
        const Lanes dy = four.y - py;
        const Lanes dz = four.z - pz;
        for (unsigned bits = ~laneBits(dx * dx + dy * dy + dz * dz > reach) & allLaneBits; bits != 0;
             bits &= bits - 1) {
            *next++ = kept[__builtin_ctz(bits)];
        }
    }
    for (; kept != keptEnd; ++kept) {
        const float dx = kept->x - p0.x;
        const float dy = kept->y - p0.y;
        const float dz = kept->z - p0.z;
        if (!(dx * dx + dy * dy + dz * dz > reachSquared)) {
            *next++ = *kept;
        }
    }
    return next;
}

int CulledCandidateFinder::nearestBall(const std::vector<Ball*>& balls, std::size_t i, int skippedKind) {
    // The cubes leave out the balls of the stacks.
    if (!useCells_ || stackedCount_ > 0) {
        return CandidateFinder::nearestBall(balls, i, skippedKind);
    }
    const Vector3 position = balls[i]->position();
    const auto lengthTo = [&](std::size_t k) {
        const float* place = &ballPlaces_[4 * k];
        return (Vector3(place[0], place[1], place[2]) - position).length();
    };
    const auto eligible = [&](std::size_t k) { return k != i && kinds_[k] != skippedKind; };
    // A crowd of one kind has no target for any of its balls: known without
    // looking at each.
    if (skippedKind == 1 || skippedKind == 2) {
        const std::size_t others =
            ballCount_ - kindCounts_[skippedKind - 1] - (kinds_[i] != skippedKind ? 1 : 0);
        if (others == 0) {
            return -1;
        }
    }
    // The first ball that the plain search takes decides alone when its
    // length is not a number; otherwise the nearest is the least length,
    // the lowest index among equals.
    std::size_t first = 0;
    while (first < ballCount_ && !(eligible(first) && lengthTo(first) != 0.0f)) {
        ++first;
    }
    if (first == ballCount_) {
        return -1;
    }
    std::size_t best = first;
    float bestLength = lengthTo(first);
    if (std::isnan(bestLength)) {
        return static_cast<int>(first);
    }
    const auto consider = [&](std::uint32_t k) {
        if (!eligible(k)) {
            return;
        }
        const float length = lengthTo(k);
        if (length != 0.0f && (length < bestLength || (length == bestLength && k < best))) {
            best = k;
            bestLength = length;
        }
    };
    // The balls kept for this ball's last search of its pass (it has not
    // moved since, nor has any other) are all the balls within some length
    // of it: a nearest one among them that lies nearer is the nearest of all.
    if (nearKept_ && keptBall_ == i) {
        for (const NearBall *kept = keptNear_.data(), *keptEnd = kept + keptCount_; kept != keptEnd; ++kept) {
            consider(kept->index);
        }
        if (bestLength < keptCover(position)) {
            return static_cast<int>(best);
        }
    }
    const float centre[3] = {position.x, position.y, position.z};
    for (int ring = 0; ring <= maxKickRing; ++ring) {
        if (!cells_.visitRing(centre, ring, consider)) {
            break;
        }
        // Every ball not yet looked at lies farther away.
        if (bestLength < BallCells::ringReach(centre, ring)) {
            return static_cast<int>(best);
        }
    }
    return CandidateFinder::nearestBall(balls, i, skippedKind);
}

inline NearBall* CulledCandidateFinder::addNearBall(NearBall* next, std::size_t k) const {
    const float* place = &ballPlaces_[4 * k];
    *next = {static_cast<std::uint32_t>(k), place[0], place[1], place[2], place[3]};
    return next + 1;
}

NearBall* CulledCandidateFinder::scanBalls(NearBall* next, std::size_t i, const Vector3& p0,
                                           float reachSquared) const {
    // Four balls at a time from the columns: their squared distances side by
    // side, then a bit for each within reach, taken in list order.
    const Lanes px = splat(p0.x);
    const Lanes py = splat(p0.y);
    const Lanes pz = splat(p0.z);
    const Lanes reach = splat(reachSquared);
    const float* xs = ballColumns_.data();
    const float* ys = xs + columnSize_;
    const float* zs = ys + columnSize_;
    for (std::size_t base = 0; base < ballCount_; base += 4) {
        const Lanes dx = loadLanes(xs + base) - px;
        const Lanes dy = loadLanes(ys + base) - py;
        const Lanes dz = loadLanes(zs + base) - pz;
        // As the plain test: NaN counts as within reach.
        unsigned bits = ~laneBits(dx * dx + dy * dy + dz * dz > reach) & allLaneBits;
        while (bits != 0) {
            const std::size_t k = base + static_cast<std::size_t>(__builtin_ctz(bits));
            bits &= bits - 1;
            if (k < ballCount_ && k != i) {
                next = addNearBall(next, k);
            }
        }
    }
    return next;
}

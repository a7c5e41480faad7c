#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Balls filed by the cube of space their centre lies in, so that a pass can
// visit only the balls near its own motion. A ball's place is four floats,
// x, y, z and radius, as the simulation keeps them side by side. Each cube
// hashes to a bucket, a list threaded through the balls; two cubes may share
// a bucket, which only adds balls to look at, never leaves one out.
class BallGrid {
public:
    // Edge of a cube: two radii of a ball. Halving the visits of larger
    // cubes outweighs visiting more cubes; smaller ones gain nothing more.
    static constexpr float cellSize = 6.0f;
    // A reach box spanning more cubes than this is cheaper to answer by
    // visiting every ball.
    static constexpr int maxCells = 125;

    // Files every ball by its place; places holds four floats per ball.
    void rebuild(const std::vector<float>& places);
    // Files ball i again after its place changed.
    void update(std::size_t i, const float* place);
    // Sets the bit of every ball for which near(k) holds among the balls
    // filed in a cube that meets the box about centre with half-edge reach,
    // and among the balls without a cube (their place is not finite or far
    // out). So every ball whose centre lies in that box is looked at. False,
    // with nothing marked, when the box is not finite or spans more than
    // maxCells cubes: then every ball must be looked at.
    template <typename Near>
    bool mark(const float* centre, float reach, std::vector<std::uint64_t>& bits, Near near) const;

private:
    static constexpr std::uint32_t none = 0xffffffffu;

    // The cubes that the box about centre with half-edge reach meets, low to
    // high on each axis; false when they are too many or the box is not finite.
    bool cellRange(const float* centre, float reach, int* low, int* high) const;
    static std::uint32_t hashCell(int x, int y, int z) {
        return static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
               static_cast<std::uint32_t>(z) * 83492791u;
    }

    std::uint32_t bucketOf(const float* place) const;
    void link(std::uint32_t ball, std::uint32_t bucket);
    void unlink(std::uint32_t ball);

    // The first ball of every bucket; the last bucket holds the balls
    // without a cube.
    std::vector<std::uint32_t> head_;
    std::vector<std::uint32_t> next_;
    std::vector<std::uint32_t> previous_;
    std::vector<std::uint32_t> bucket_;
    std::uint32_t mask_ = 0;
};

template <typename Near>
bool BallGrid::mark(const float* centre, float reach, std::vector<std::uint64_t>& bits, Near near) const {
    int low[3];
    int high[3];
    if (!cellRange(centre, reach, low, high)) {
        return false;
    }
    const auto markList = [&](std::uint32_t ball) {
        for (; ball != none; ball = next_[ball]) {
            if (near(ball)) {
                bits[ball >> 6] |= std::uint64_t{1} << (ball & 63u);
            }
        }
    };
    for (int x = low[0]; x <= high[0]; ++x) {
        for (int y = low[1]; y <= high[1]; ++y) {
            for (int z = low[2]; z <= high[2]; ++z) {
                markList(head_[hashCell(x, y, z) & mask_]);
            }
        }
    }
    markList(head_[mask_ + 1]);
    return true;
}

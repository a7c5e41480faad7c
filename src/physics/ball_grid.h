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
    // Edge of a cube: about the reach of a ball at the steps of a frame, two
    // radii and a little motion.
    static constexpr float cellSize = 8.0f;
    // A reach box spanning more cubes than this is cheaper to answer by
    // visiting every ball.
    static constexpr int maxCells = 125;

    // Files every ball by its place; places holds four floats per ball.
    void rebuild(const std::vector<float>& places);
    // Files ball i again after its place changed.
    void update(std::size_t i, const float* place);
    // Sets the bit of every ball filed in a cube that meets the box about
    // centre with half-edge reach, and of every ball without a cube (its place
    // is not finite or far out). Any ball whose centre lies in that box is
    // marked. False, with nothing marked, when the box is not finite or spans
    // more than maxCells cubes: then every ball must be visited.
    bool mark(const float* centre, float reach, std::vector<std::uint64_t>& bits) const;

private:
    static constexpr std::uint32_t none = 0xffffffffu;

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

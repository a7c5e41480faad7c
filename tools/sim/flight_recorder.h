#pragma once

#include <cstddef>
#include <vector>

#include "math/vector3.h"

class Ball;

// Keeps the balls' positions at the frames a run keys, for its animation:
// the same floats as the CSV rows of those frames. A ball that was put
// back since its last key (it fell off, or was no longer finite) jumps:
// before the key after the put-back it holds its last key until a moment
// before, so that no viewer slides it through the course. A position that
// is not finite, which no file can hold, keeps the ball's last key.
class FlightRecorder {
public:
    // The jump takes this long, or half the time between the two keys when
    // that is shorter.
    static constexpr double jumpSeconds = 0.001;

    // One ball's keys: times in seconds, rising, and a position each.
    struct Track {
        std::vector<float> times;
        std::vector<float> positions;  // x, y, z a key
    };

    FlightRecorder(std::size_t ballCount, std::size_t keyCount);

    // After every step: `putBacks` is whether the step put any ball back,
    // so only then are the balls' moves looked at.
    void afterStep(const std::vector<Ball*>& balls, bool putBacks);
    // A key of every ball at `time` (frame times dt).
    void key(double time, const std::vector<Ball*>& balls);

    std::size_t ballCount() const { return positions_.size(); }
    std::size_t keyCount() const { return times_.size(); }
    // The times every ball without a jump shares.
    const std::vector<float>& times() const { return times_; }
    bool jumps(std::size_t ball) const { return !jumps_[ball].empty(); }
    // The ball's keys with its jumps in place: times() and positions()
    // alone when it has none.
    Track track(std::size_t ball) const;
    const std::vector<float>& positions(std::size_t ball) const { return positions_[ball]; }
    // Whether the times of the keys so far rise.
    bool sound() const { return sound_; }
    // The keys that held a ball's last place for a position not finite.
    long long heldKeys() const { return heldKeys_; }

private:
    std::vector<float> times_;
    std::vector<std::vector<float>> positions_;
    // Per ball, the keys that come after a put-back.
    std::vector<std::vector<std::size_t>> jumps_;
    std::vector<char> putBackSinceKey_;
    std::vector<Vector3> lastFrame_;
    bool sound_ = true;
    long long heldKeys_ = 0;
};

/*
 * Samples ball positions at key times and turns them into one keyframe track per ball, in which a
 * put-back shows as a jump instead of a slide. Steps flag put-backs, the next key turns each flag
 * into a key index, and building a track adds a held key before that index. For a given frame the
 * step must be recorded before the key, because a key also overwrites the position that steps
 * compare against. Balls must keep their order and not exceed the constructor's count.
 */
#include "flight_recorder.h"

#include <algorithm>
#include <cmath>

#include "physics/ball.h"
#include "soak_probe.h"

FlightRecorder::FlightRecorder(std::size_t ballCount, std::size_t keyCount)
    : positions_(ballCount), jumps_(ballCount), putBackSinceKey_(ballCount, 0), lastFrame_(ballCount) {
    times_.reserve(keyCount);
    for (std::vector<float>& positions : positions_) {
        positions.reserve(keyCount * 3);
    }
}

void FlightRecorder::afterStep(const std::vector<Ball*>& balls, bool putBacks) {
    for (std::size_t i = 0; i < balls.size(); ++i) {
        const Vector3 now = balls[i]->position();
        if (putBacks && SoakProbe::wasPutBack(lastFrame_[i], now)) {
            putBackSinceKey_[i] = 1;
        }
        // Updated even when putBacks is false, so the next comparison spans one step.
        lastFrame_[i] = now;
    }
}

void FlightRecorder::key(double time, const std::vector<Ball*>& balls) {
    const float t = static_cast<float>(time);
    // The negated test also catches a NaN time; the key is stored regardless.
    if (!times_.empty() && !(t > times_.back())) {
        sound_ = false;
    }
    const std::size_t index = times_.size();
    times_.push_back(t);
    for (std::size_t i = 0; i < balls.size(); ++i) {
        Vector3 p = balls[i]->position();
        std::vector<float>& keys = positions_[i];
        // A file holds finite numbers alone: the ball stays at its last key
        // (the origin before any) until it is finite again.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            ++heldKeys_;
            p = keys.empty() ? Vector3(0.0f, 0.0f, 0.0f)
                             : Vector3(keys[keys.size() - 3], keys[keys.size() - 2], keys.back());
        }
        keys.insert(keys.end(), {p.x, p.y, p.z});
        // A flag at key 0 is dropped, since track() reads the key before each jump.
        if (putBackSinceKey_[i] != 0 && index > 0) {
            jumps_[i].push_back(index);
        }
        putBackSinceKey_[i] = 0;
        lastFrame_[i] = p;
    }
}

FlightRecorder::Track FlightRecorder::track(std::size_t ball) const {
    Track track;
    const std::vector<float>& positions = positions_[ball];
    const std::vector<std::size_t>& jumps = jumps_[ball];
    track.times.reserve(times_.size() + jumps.size());
    track.positions.reserve(positions.size() + 3 * jumps.size());
    std::size_t nextJump = 0;
    for (std::size_t k = 0; k < times_.size(); ++k) {
        // Indices were appended in ascending order, at most one per key, so a single cursor finds
        // them all.
        if (nextJump < jumps.size() && jumps[nextJump] == k) {
            ++nextJump;
            const double before = times_[k - 1];
            const double after = times_[k];
            // Capped at half the gap: for keys at 1.0 and 1.5 the held key falls no earlier than
            // 1.25. Rounding to float can still land it on a neighbour.
            const float held = static_cast<float>(after - std::min(jumpSeconds, (after - before) / 2.0));
            // Where the times are too close for a key between them, the
            // ball slides as it would without one.
            if (held > times_[k - 1] && held < times_[k]) {
                track.times.push_back(held);
                track.positions.insert(track.positions.end(), positions.begin() + 3 * (k - 1),
                                       positions.begin() + 3 * k);
            }
        }
        track.times.push_back(times_[k]);
        track.positions.insert(track.positions.end(), positions.begin() + 3 * k,
                               positions.begin() + 3 * k + 3);
    }
    return track;
}

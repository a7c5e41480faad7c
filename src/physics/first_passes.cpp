#include "physics/first_passes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "octree/octree_node.h"
#include "physics/ball.h"
#include "physics/sweep.h"

namespace {

// Balls a thread takes at a time: enough that handing them out costs little
// beside their queries, few enough that the threads end together.
constexpr std::size_t ballsPerRun = 16;

// The slack of the near balls' candidates at most: a cube of the balls.
constexpr double largestMoveSlack = 6.0;

bool sameBits(const Vector3& a, const Vector3& b) {
    return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.y, &b.y, sizeof a.y) == 0 &&
           std::memcmp(&a.z, &b.z, sizeof a.z) == 0;
}

// Bit for bit, so that -0 is not +0 and a NaN is never taken for another.
bool sameMotion(const SphereMotion& a, const SphereMotion& b) {
    return sameBits(a.start, b.start) && sameBits(a.end, b.end) &&
           std::memcmp(&a.radius, &b.radius, sizeof a.radius) == 0;
}

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// One step's work: for each ball, its motion, its list and its contact.
class FirstPasses::Job : public ThreadPool::Job {
public:
    Job(FirstPasses& passes, const std::vector<Ball*>& balls, const OctreeNode& root, double dt,
        Vector3 gravity, float epsilon)
        : passes_(passes), balls_(balls), root_(root), dt_(dt), gravity_(gravity), epsilon_(epsilon) {}

    void run(std::size_t begin, std::size_t end, unsigned worker) override {
        Worker& own = *passes_.workers_[worker];
        for (std::size_t i = begin; i < end; ++i) {
            const Ball& ball = *balls_[i];
            Answer& answer = passes_.answers_[i];
            answer.ready = false;
            answer.asked = false;
            // A ball that is not finite is put back before any query.
            if (!finite(ball.position()) || !finite(ball.velocity())) {
                continue;
            }
            answer.motion = predictedMotion(ball, gravity_, dt_);
            answer.all = own.finder.findReachable(root_, answer.motion, passes_.finder_->reachCache(i));
            EarliestContact contact(epsilon_);
            own.finder.earliestTriangleContact(answer.motion, contact);
            answer.time = contact.time;
            answer.normalSum = contact.normalSum;
            const std::vector<Triangle*>& list = own.finder.triangles();
            answer.worker = worker;
            answer.first = own.lists.size();
            answer.count = static_cast<std::uint32_t>(list.size());
            own.lists.insert(own.lists.end(), list.begin(), list.end());
            answer.nearFirst = own.nears.size();
            answer.nearReady = passes_.finder_->nearCandidates(i, answer.motion, own.nears, own.bits);
            answer.nearCount = own.nears.size() - answer.nearFirst;
            answer.ready = true;
        }
    }

private:
    FirstPasses& passes_;
    const std::vector<Ball*>& balls_;
    const OctreeNode& root_;
    double dt_;
    Vector3 gravity_;
    float epsilon_;
};

FirstPasses::FirstPasses() = default;

FirstPasses::~FirstPasses() = default;

SphereMotion FirstPasses::predictedMotion(const Ball& ball, Vector3 gravity, double remaining) {
    const float t = static_cast<float>(remaining);
    const float h = static_cast<float>(remaining * remaining * 0.5);
    const Vector3 p0 = ball.position();
    return {p0, (p0 + ball.velocity() * t) + gravity * h, ball.radius};
}

void FirstPasses::begin(const std::vector<Ball*>& balls, const OctreeNode* root, double dt, Vector3 gravity,
                        float epsilon, unsigned threads, CulledCandidateFinder& finder) {
    ballCount_ = 0;
    if (threads < 2 || root == nullptr || balls.empty()) {
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!pool_ || pool_->threads() != threads) {
        pool_.reset();
        pool_ = std::make_unique<ThreadPool>(threads);
        workers_.clear();
        for (unsigned worker = 0; worker < threads; ++worker) {
            workers_.push_back(std::make_unique<Worker>());
        }
    }
    if (answers_.size() < balls.size()) {
        answers_.resize(balls.size());
    }
    // Any thread may take any ball, so each keeps room for the most that all
    // of them have written in one step: their lists grow only when that does.
    for (const std::unique_ptr<Worker>& worker : workers_) {
        worker->lists.clear();
        worker->nears.clear();
        worker->lists.reserve(mostTriangles_);
        worker->nears.reserve(mostNears_);
    }
    // Balls that move on by little keep their candidates; the slack grows
    // with the usual motion of the step, so that only a few balls move
    // farther and have to be looked at by every later ball.
    double motions = 0.0;
    for (const Ball* ball : balls) {
        const SphereMotion motion = predictedMotion(*ball, gravity, dt);
        const double length = (motion.end - motion.start).length();
        motions += std::isfinite(length) ? length : 0.0;
    }
    const double slack = 0.5 + 1.5 * motions / static_cast<double>(balls.size());
    finder.watchMoves(static_cast<float>(std::min(slack, largestMoveSlack)));
    finder_ = &finder;
    epsilon_ = epsilon;
    Job job(*this, balls, *root, dt, gravity, epsilon);
    pool_->run(job, balls.size(), ballsPerRun);
    ballCount_ = balls.size();
    std::size_t triangles = 0;
    std::size_t nears = 0;
    for (const std::unique_ptr<Worker>& worker : workers_) {
        triangles += worker->lists.size();
        nears += worker->nears.size();
    }
    mostTriangles_ = std::max(mostTriangles_, triangles);
    mostNears_ = std::max(mostNears_, nears);
    counters_.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void FirstPasses::end() { ballCount_ = 0; }

const FirstPasses::Answer* FirstPasses::answer(std::size_t i, const SphereMotion& motion) const {
    if (i >= ballCount_) {
        return nullptr;
    }
    const Answer& answer = answers_[i];
    return answer.ready && sameMotion(answer.motion, motion) ? &answer : nullptr;
}

bool FirstPasses::takeTriangles(std::size_t i, const SphereMotion& motion) {
    if (i >= ballCount_) {
        return false;
    }
    const Answer* found = answer(i, motion);
    Answer& answer = answers_[i];
    if (answer.ready && !answer.asked) {
        answer.asked = true;
        ++(found != nullptr ? counters_.taken : counters_.redone);
    }
    if (found == nullptr) {
        return false;
    }
    finder_->takeTriangles(workers_[found->worker]->lists.data() + found->first, found->count, found->all,
                           motion);
    return true;
}

NearBalls FirstPasses::nearBalls(std::size_t i, const SphereMotion& motion, CandidateFinder& finder) {
    const Answer* found = answer(i, motion);
    if (found == nullptr || !found->nearReady || finder_->manyFarMovers()) {
        return finder.nearBalls(i, motion);
    }
    const std::uint32_t* first = workers_[found->worker]->nears.data() + found->nearFirst;
    return finder_->nearBallsAmong(i, motion, first, first + found->nearCount);
}

bool FirstPasses::takeContact(std::size_t i, const SphereMotion& motion, EarliestContact& contact) const {
    const Answer* found = answer(i, motion);
    if (found == nullptr || std::memcmp(&contact.epsilon, &epsilon_, sizeof epsilon_) != 0) {
        return false;
    }
    contact.time = found->time;
    contact.normalSum = found->normalSum;
    return true;
}

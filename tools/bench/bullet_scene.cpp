#include "bullet_scene.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "level/triangle.h"
#include "physics/ball.h"
#include "physics/physics_settings.h"

namespace {

constexpr btScalar kBallMass = 1.0f;
// Our balls have no friction. Our bounce scales the whole velocity by the
// restitution, the part along the surface too; Bullet has no such factor
// (its friction is bounded by the normal impulse, another law), so its
// spheres keep their speed along the course where ours lose a tenth or more
// at each contact.
constexpr btScalar kFriction = 0.0f;

// Continuous collision detection for every motion of at least a radius in one
// step: below that a sphere cannot pass through a surface between two steps
// without its contact being found at one of them.
btScalar ccdMotionThreshold(btScalar radius) { return radius; }

// Bullet's documentation of the swept-sphere radius (btCollisionObject.h:
// "Swept sphere radius (0.0 by default), see btConvexConvexAlgorithm::")
// leads to btConvexConvexAlgorithm::calculateTimeOfImpact, whose comment says
// that "one object is approximated as a sphere" and that "starting in
// penetration should report no time of impact". So the swept sphere stands
// for the body from inside it: for a ball, the ball itself, shrunk by a little
// more than Bullet lets a sphere that rests or rolls sink into the mesh, so
// that the sweep of a ball that rolls along the course does not start inside
// the course. On the shipped course nine in ten such contacts (vertical speed
// at most 5) lie less than 0.08 deep at 1/60 s and 0.13 at 0.05 s. The share
// of balls that go through the course hardly changes with the inset, from 0
// to half the radius.
constexpr btScalar kSweptSphereInset = 0.2f;
btScalar ccdSweptSphereRadius(btScalar radius) { return radius - kSweptSphereInset; }

// The kick and the put-back draw as our step does.
constexpr int kKickSpeeds = PhysicsSettings::kickSpeeds;
constexpr int kHorizontalKickValues = PhysicsSettings::horizontalKickValues;
constexpr int kHorizontalKickOffset = PhysicsSettings::horizontalKickOffset;
constexpr int kPutBackValues = PhysicsSettings::putBackValues;
constexpr int kPutBackOffset = PhysicsSettings::putBackOffset;

btScalar drawWhole(int values, int offset) { return static_cast<btScalar>(std::rand() % values - offset); }

btVector3 toBullet(const Vector3& v) { return btVector3(v.x, v.y, v.z); }
Vector3 fromBullet(const btVector3& v) { return Vector3(v.x(), v.y(), v.z()); }

// Our restitution: the steep factor when the approach lies within the steep
// angle of the contact normal, the glancing factor otherwise. Bullet's
// contact callback is a plain function, so the factors live here while a
// scene is alive.
struct RestitutionRule {
    btScalar steepCosine;
    btScalar steep;
    btScalar glancing;
};
RestitutionRule restitutionRule{};

btVector3 velocityOf(const btCollisionObjectWrapper* wrapper) {
    const btRigidBody* body = btRigidBody::upcast(wrapper->getCollisionObject());
    return body != nullptr ? body->getLinearVelocity() : btVector3(0, 0, 0);
}

// Called by Bullet for every contact point it adds or refreshes, before the
// solver reads the point's restitution.
bool chooseRestitution(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                       const btCollisionObjectWrapper* b, int, int) {
    const btVector3 relative = velocityOf(a) - velocityOf(b);
    const btScalar speed = relative.length();
    // As in our step, a zero velocity has no direction and counts as steep.
    const btScalar cosine =
        speed > 0 ? relative.dot(point.m_normalWorldOnB) / speed : std::numeric_limits<btScalar>::quiet_NaN();
    point.m_combinedRestitution =
        std::fabs(cosine) <= restitutionRule.steepCosine ? restitutionRule.glancing : restitutionRule.steep;
    return true;
}

// The restitution of the contacts that continuous collision detection adds
// ahead of a fast sphere: those pass by the callback above and get the
// smaller of the two bodies' factors, the steep one, instead of Bullet's
// product (which would square it between two balls).
btScalar smallerRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return std::min(a->getRestitution(), b->getRestitution());
}

}  // namespace

struct BulletScene::World {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btTriangleMesh mesh{true, false};
    std::unique_ptr<btBvhTriangleMeshShape> levelShape;
    std::unique_ptr<btSphereShape> ballShape;
    std::unique_ptr<btRigidBody> level;
    std::vector<std::unique_ptr<btRigidBody>> spheres;
    std::vector<int> kinds;
    std::vector<int> restCounts;
    std::vector<int> restLimits;
    btScalar restSpeed = 0;
    bool watchCrossings = false;
    std::vector<btVector3> lastOrigins;
    ContactAddedCallback previousContactAdded = nullptr;
    CalculateCombinedCallback previousCombinedRestitution = nullptr;

    ~World() {
        for (auto& sphere : spheres) {
            world.removeRigidBody(sphere.get());
        }
        if (level) {
            world.removeRigidBody(level.get());
        }
        gContactAddedCallback = previousContactAdded;
        gCalculateCombinedRestitutionCallback = previousCombinedRestitution;
    }
};

BulletScene::BulletScene(const std::vector<Triangle*>& triangles, const std::vector<Ball*>& balls,
                         const PhysicsSettings& settings)
    : world_(std::make_unique<World>()) {
    World& w = *world_;
    w.world.setGravity(toBullet(settings.gravity));
    w.world.setApplySpeculativeContactRestitution(true);
    restitutionRule = {settings.steepCosine, settings.steepRestitution, settings.glancingRestitution};
    w.previousContactAdded = gContactAddedCallback;
    w.previousCombinedRestitution = gCalculateCombinedRestitutionCallback;
    gContactAddedCallback = chooseRestitution;
    gCalculateCombinedRestitutionCallback = smallerRestitution;
    w.restSpeed = settings.restSpeed;

    for (const Triangle* triangle : triangles) {
        w.mesh.addTriangle(toBullet(*triangle->vertex(0)), toBullet(*triangle->vertex(1)),
                           toBullet(*triangle->vertex(2)), false);
    }
    if (!triangles.empty()) {
        w.levelShape = std::make_unique<btBvhTriangleMeshShape>(&w.mesh, true);
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, w.levelShape.get());
        // The level passes on the ball's factor: the smaller of the two.
        info.m_restitution = 1.0f;
        info.m_friction = kFriction;
        w.level = std::make_unique<btRigidBody>(info);
        w.level->setCollisionFlags(w.level->getCollisionFlags() |
                                   btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        w.world.addRigidBody(w.level.get());
    }
    if (balls.empty()) {
        return;
    }

    // The bench's balls all have one radius.
    const btScalar radius = balls.front()->radius;
    w.ballShape = std::make_unique<btSphereShape>(radius);
    btVector3 inertia;
    w.ballShape->calculateLocalInertia(kBallMass, inertia);
    for (const Ball* ball : balls) {
        btRigidBody::btRigidBodyConstructionInfo info(kBallMass, nullptr, w.ballShape.get(), inertia);
        info.m_restitution = settings.steepRestitution;
        info.m_friction = kFriction;
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(toBullet(ball->position()));
        auto sphere = std::make_unique<btRigidBody>(info);
        sphere->setLinearVelocity(toBullet(ball->velocity()));
        // Our resting balls are kicked again, never put to sleep.
        sphere->setActivationState(DISABLE_DEACTIVATION);
        sphere->setCcdMotionThreshold(ccdMotionThreshold(radius));
        sphere->setCcdSweptSphereRadius(ccdSweptSphereRadius(radius));
        sphere->setCollisionFlags(sphere->getCollisionFlags() |
                                  btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        w.world.addRigidBody(sphere.get());
        w.spheres.push_back(std::move(sphere));
        w.kinds.push_back(ball->kind);
        w.restCounts.push_back(ball->restCount);
        w.restLimits.push_back(ball->restLimit);
    }
}

BulletScene::~BulletScene() = default;

void BulletScene::step(double dt) {
    World& w = *world_;
    const btScalar stepTime = static_cast<btScalar>(dt);
    if (w.watchCrossings) {
        w.lastOrigins.clear();
        for (const auto& sphere : w.spheres) {
            w.lastOrigins.push_back(sphere->getWorldTransform().getOrigin());
        }
    }
    w.world.stepSimulation(stepTime, 1, stepTime);
    if (w.watchCrossings) {
        countCrossings();
    }
    for (std::size_t i = 0; i < w.spheres.size(); ++i) {
        // Ball::isAtRest: slow tests counted in a row, a fast one starts again.
        if (w.spheres[i]->getLinearVelocity().length() > w.restSpeed) {
            w.restCounts[i] = 0;
        } else if (++w.restCounts[i] >= w.restLimits[i]) {
            kick(i);
            continue;
        }
        if (w.spheres[i]->getWorldTransform().getOrigin().y() < PhysicsSettings::fallHeight) {
            putBack(i);
        }
    }
}

void BulletScene::watchCrossings(bool watch) { world_->watchCrossings = watch; }

void BulletScene::countCrossings() {
    World& w = *world_;
    if (!w.level) {
        return;
    }
    // A centre never comes nearer to the course than the contact lets it,
    // so a motion of the centre that meets a triangle went through the course.
    btTransform from;
    btTransform to;
    from.setIdentity();
    to.setIdentity();
    for (std::size_t i = 0; i < w.spheres.size(); ++i) {
        const btVector3& now = w.spheres[i]->getWorldTransform().getOrigin();
        if (now == w.lastOrigins[i]) {
            continue;
        }
        from.setOrigin(w.lastOrigins[i]);
        to.setOrigin(now);
        btCollisionWorld::ClosestRayResultCallback hit(w.lastOrigins[i], now);
        btCollisionWorld::rayTestSingle(from, to, w.level.get(), w.levelShape.get(),
                                        w.level->getWorldTransform(), hit);
        if (hit.hasHit()) {
            ++counters.crossings;
        }
    }
}

void BulletScene::kick(std::size_t i) {
    World& w = *world_;
    btRigidBody& sphere = *w.spheres[i];
    const btVector3 position = sphere.getWorldTransform().getOrigin();
    const int kind = w.kinds[i];
    bool haveTarget = false;
    btVector3 target(0, 0, 0);
    btScalar targetLength = 0;
    for (std::size_t k = 0; k < w.spheres.size(); ++k) {
        if (k == i || w.kinds[k] == kind) {
            continue;
        }
        // Kind 1 is sent towards the nearest sphere of another kind, kind 2 away.
        const btVector3 other = w.spheres[k]->getWorldTransform().getOrigin();
        const btVector3 candidate = kind == 1 ? other - position : position - other;
        const btScalar length = candidate.length();
        if (length == 0) {
            continue;
        }
        if (!haveTarget || length < targetLength) {
            haveTarget = true;
            target = candidate;
            targetLength = length;
        }
    }

    const btScalar speed = static_cast<btScalar>(std::rand() % kKickSpeeds);
    if (haveTarget) {
        sphere.setLinearVelocity(target / targetLength * speed);
    } else {
        const btScalar z = drawWhole(kHorizontalKickValues, kHorizontalKickOffset);
        const btScalar x = drawWhole(kHorizontalKickValues, kHorizontalKickOffset);
        sphere.setLinearVelocity(btVector3(x, 0, z));
    }
    ++counters.kicks;
}

void BulletScene::putBack(std::size_t i) {
    btRigidBody& sphere = *world_->spheres[i];
    const btScalar positionZ = drawWhole(kPutBackValues, kPutBackOffset);
    const btScalar positionX = drawWhole(kPutBackValues, kPutBackOffset);
    const btScalar velocityZ = drawWhole(kPutBackValues, kPutBackOffset);
    const btScalar velocityX = drawWhole(kPutBackValues, kPutBackOffset);
    btTransform transform = sphere.getWorldTransform();
    transform.setOrigin(btVector3(positionX, PhysicsSettings::putBackHeight, positionZ));
    sphere.setWorldTransform(transform);
    sphere.setInterpolationWorldTransform(transform);
    sphere.setLinearVelocity(btVector3(velocityX, 0, velocityZ));
    sphere.setAngularVelocity(btVector3(0, 0, 0));
    ++counters.fallPutBacks;
}

Vector3 BulletScene::position(std::size_t i) const {
    return fromBullet(world_->spheres.at(i)->getWorldTransform().getOrigin());
}

Vector3 BulletScene::velocity(std::size_t i) const {
    return fromBullet(world_->spheres.at(i)->getLinearVelocity());
}

double BulletScene::heightSum() const {
    double sum = 0.0;
    for (const auto& sphere : world_->spheres) {
        sum += sphere->getWorldTransform().getOrigin().y();
    }
    return sum;
}

void BulletScene::describe(std::ostream& out, const Ball& ball, const PhysicsSettings& settings) {
    const btScalar radius = ball.radius;
    const btContactSolverInfo solver;
    const btDispatcherInfo dispatch;
    const double steepDegrees = std::acos(settings.steepCosine) * 180.0 / M_PI;
    out << "Bullet " << BT_BULLET_VERSION / 100 << '.' << BT_BULLET_VERSION % 100
        << ": the level as one static triangle mesh, spheres of radius " << radius << ", gravity "
        << settings.gravity.y << ", one substep of the frame's step per frame, " << solver.m_numIterations
        << " solver iterations\n"
        << "  CCD: motion threshold " << ccdMotionThreshold(radius) << " (the radius), swept-sphere radius "
        << ccdSweptSphereRadius(radius) << " (the ball less " << kSweptSphereInset
        << ", so that a resting sphere's sweep starts outside the course), allowed CCD penetration "
        << dispatch.m_allowedCcdPenetration << "\n"
        << "  sleeping off; friction " << kFriction << ", no rolling friction, no damping; restitution "
        << settings.steepRestitution << " within " << steepDegrees << " degrees of the normal, "
        << settings.glancingRestitution << " beyond (per contact, as ours), " << settings.steepRestitution
        << " on CCD's predicted contacts; none below " << solver.m_restitutionVelocityThreshold
        << " units/s\n"
        << "  our rules after each step, drawn from rand() reseeded as ours: a sphere at no more than "
        << settings.restSpeed << " units/s for " << ball.restLimit << " steps is kicked, else one below "
        << PhysicsSettings::fallHeight << " is put back at " << PhysicsSettings::putBackHeight << '\n';
}

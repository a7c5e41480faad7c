#include "bullet_scene.h"

#include <btBulletDynamicsCommon.h>

#include "level/triangle.h"

namespace {

// Bullet multiplies the restitution of the two bodies in a contact: a level
// of 1 leaves the ball's 0.6, the factor of our steep impacts.
constexpr btScalar kLevelRestitution = 1.0f;
constexpr btScalar kBallRestitution = 0.6f;
constexpr btScalar kBallMass = 1.0f;
constexpr btScalar kGravity = 98.0f;
constexpr btScalar kPutBackHeight = -30.0f;
constexpr btScalar kStartHeight = 120.0f;

btVector3 toBullet(const Vector3& v) { return btVector3(v.x, v.y, v.z); }

}  // namespace

struct BulletScene::World {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btTriangleMesh mesh{true, false};
    std::unique_ptr<btBvhTriangleMeshShape> levelShape;
    btSphereShape ballShape{kBallRadius};
    std::unique_ptr<btRigidBody> level;
    std::vector<std::unique_ptr<btRigidBody>> spheres;
    std::vector<btVector3> starts;

    ~World() {
        for (auto& sphere : spheres) {
            world.removeRigidBody(sphere.get());
        }
        if (level) {
            world.removeRigidBody(level.get());
        }
    }
};

BulletScene::BulletScene(const std::vector<Triangle*>& triangles, const std::vector<BallStart>& balls)
    : world_(std::make_unique<World>()) {
    World& w = *world_;
    w.world.setGravity(btVector3(0, -kGravity, 0));
    for (const Triangle* triangle : triangles) {
        w.mesh.addTriangle(toBullet(*triangle->vertex(0)), toBullet(*triangle->vertex(1)),
                           toBullet(*triangle->vertex(2)), false);
    }
    if (!triangles.empty()) {
        w.levelShape = std::make_unique<btBvhTriangleMeshShape>(&w.mesh, true);
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, w.levelShape.get());
        info.m_restitution = kLevelRestitution;
        w.level = std::make_unique<btRigidBody>(info);
        w.world.addRigidBody(w.level.get());
    }

    btVector3 inertia;
    w.ballShape.calculateLocalInertia(kBallMass, inertia);
    for (const BallStart& start : balls) {
        btRigidBody::btRigidBodyConstructionInfo info(kBallMass, nullptr, &w.ballShape, inertia);
        info.m_restitution = kBallRestitution;
        info.m_startWorldTransform.setIdentity();
        info.m_startWorldTransform.setOrigin(toBullet(start.position));
        auto sphere = std::make_unique<btRigidBody>(info);
        sphere->setLinearVelocity(toBullet(start.velocity));
        sphere->setActivationState(DISABLE_DEACTIVATION);
        // Swept-sphere CCD for any motion of more than half a radius per substep.
        sphere->setCcdMotionThreshold(kBallRadius * 0.5f);
        sphere->setCcdSweptSphereRadius(kBallRadius * 0.9f);
        w.world.addRigidBody(sphere.get());
        w.starts.push_back(toBullet(start.position));
        w.spheres.push_back(std::move(sphere));
    }
}

BulletScene::~BulletScene() = default;

void BulletScene::step(double dt) {
    const btScalar stepTime = static_cast<btScalar>(dt);
    world_->world.stepSimulation(stepTime, 1, stepTime);
    for (std::size_t i = 0; i < world_->spheres.size(); ++i) {
        btRigidBody& sphere = *world_->spheres[i];
        if (sphere.getWorldTransform().getOrigin().y() < kPutBackHeight) {
            btTransform transform = sphere.getWorldTransform();
            const btVector3& start = world_->starts[i];
            transform.setOrigin(btVector3(start.x(), kStartHeight, start.z()));
            sphere.setWorldTransform(transform);
            sphere.setLinearVelocity(btVector3(0, 0, 0));
        }
    }
}

double BulletScene::heightSum() const {
    double sum = 0.0;
    for (const auto& sphere : world_->spheres) {
        sum += sphere->getWorldTransform().getOrigin().y();
    }
    return sum;
}

/*
 * Joins level loading, the octree and the balls into one steppable world. Loading leaves the tree
 * untouched, so a build has to follow it before a step can take the new triangles into account.
 */
#include "physics/world.h"

#include "level/level_reader.h"
#include "octree/bounding_box.h"
#include "physics/ball.h"

World::World() : reader_(std::make_unique<LevelReader>()), physics_(std::make_unique<PhysicsSettings>()) {}

// Defined here, where LevelReader and Ball are complete types, as their unique_ptrs need for
// deletion.
World::~World() = default;

bool World::load(const std::string& fileName) { return reader_->load(fileName, triangles_, surfaces_); }

bool World::buildTree() { return tree_.build(triangles_, BoundingBox::enclosing(triangles_)); }

bool World::buildSingleLeaf() {
    // The root is at depth 0, and a node that deep is never split.
    return tree_.build(triangles_, BoundingBox::enclosing(triangles_), OctreeNode::Limits::depthBoundOnly(0));
}

Ball& World::addBall(float radius, int kind) {
    ownedBalls_.push_back(std::make_unique<Ball>(radius, kind));
    // The ball is on the heap, so this pointer survives regrowth of either vector.
    balls_.push_back(ownedBalls_.back().get());
    return *ownedBalls_.back();
}

void World::reserveBalls(std::size_t count) {
    ownedBalls_.reserve(count);
    balls_.reserve(count);
}

void World::removeAllBalls() {
    balls_.clear();
    ownedBalls_.clear();
}

void World::step(double dt) { physics_->simulate(balls_, &tree_, dt); }

// References taken earlier from physics() dangle after this.
void World::resetPhysics() { physics_ = std::make_unique<PhysicsSettings>(); }

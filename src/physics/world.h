#pragma once

#include <memory>
#include <string>
#include <vector>

#include "level/surface.h"
#include "octree/octree_node.h"
#include "physics/physics_settings.h"
#include "physics/stepper.h"

class Ball;
class LevelReader;
class Triangle;

// What the simulation runs on, without a window: the level's triangles and
// surfaces as a level file gives them, the octree over the triangles, the
// balls, and the physics settings that step them. The program's scene, the
// headless simulation, the benchmark and the level tools all hold one.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Reads the level file and appends its triangles and surfaces; they live
    // as long as the world. False when the reader refuses it or cannot read
    // it; reader().problem() tells why, and what was read before the problem
    // stays.
    bool load(const std::string& fileName);
    const LevelReader& reader() const { return *reader_; }

    // Builds the octree over the triangles, in the box about all their
    // corners with no margin, as the program does; false when a node cannot
    // be made.
    bool buildTree();
    // The same box as one leaf, the root, holding every triangle: a
    // brute-force list for comparisons.
    bool buildSingleLeaf();

    // A new ball, which draws its start values from rand(); it joins the
    // next step, after the balls made before it.
    Ball& addBall(float radius, int kind);
    // Room for this many balls in all, so that adding them fails at once
    // (std::bad_alloc) when they cannot be held.
    void reserveBalls(std::size_t count);
    void removeAllBalls();

    // Moves the balls by dt seconds (PhysicsSettings::simulate).
    void step(double dt);
    // Fresh physics settings: the constructor's values, counters at zero,
    // nothing kept from earlier steps, and rand() seeded from the clock
    // again. The balls stay as they are.
    void resetPhysics();

    const std::vector<Triangle*>& triangles() const { return triangles_; }
    std::vector<Surface>& surfaces() { return surfaces_; }
    const OctreeNode& tree() const { return tree_; }
    const std::vector<Ball*>& balls() const { return balls_; }
    PhysicsSettings& physics() { return *physics_; }
    const PhysicsSettings& physics() const { return *physics_; }
    const Stepper::Counters& counters() const { return physics_->stepper().counters(); }

private:
    // Owns the triangles and their corners.
    std::unique_ptr<LevelReader> reader_;
    std::vector<Triangle*> triangles_;
    std::vector<Surface> surfaces_;
    OctreeNode tree_;
    std::unique_ptr<PhysicsSettings> physics_;
    std::vector<std::unique_ptr<Ball>> ownedBalls_;
    // The same balls as the step takes them, in the order they came.
    std::vector<Ball*> balls_;
};

#include "app/scene.h"

#include <GL/gl.h>

#include <cstdlib>
#include <iostream>

#include "app/frame_timer.h"
#include "camera/camera.h"
#include "level/level_reader.h"
#include "level/surface.h"
#include "level/triangle.h"
#include "octree/bounding_box.h"
#include "octree/octree_node.h"
#include "physics/ball.h"
#include "physics/physics_settings.h"

namespace {
constexpr float millisecondsToSeconds = 0.001f;
constexpr float ballRadius = 3.0f;
const Vector3 cameraStart(0.0f, 20.0f, 0.0f);
const char* const levelFileName = "ship.txt";
}  // namespace

Scene& Scene::instance() {
    // Never destroyed: the triangles, textures and display lists live until
    // the process ends.
    static Scene* scene = new Scene();
    return *scene;
}

Scene::Scene() : lightPosition(0.0f, 0.0f, 0.0f) {
    // Balls, surfaces and the octree draw through GL from the first frame on.
    Ball::installPainter(&Ball::glPainter());
    Surface::installPainter(&Surface::glPainter());
    OctreeNode::installPainter(&OctreeNode::glPainter());
    physics = new PhysicsSettings();
    timer = new FrameTimer();
    octreeRoot = new OctreeNode();

    std::cout << "Loading surfaces... ";
    if (!LevelReader::instance()->load(levelFileName, triangles, surfaces)) {
        std::exit(1);
    }
    std::cout << "done\n";

    BoundingBox box = BoundingBox::enclosing(triangles);
    std::cout << "Building tree...... ";
    if (octreeRoot->build(triangles, box)) {
        std::cout << "done\n";
    }

    Camera::instance().setPosition(cameraStart);
    lightPosition = Vector3(1.0f, 1.0f, 1.0f);
}

void Scene::startTimer() { timer->start(); }

void Scene::frame() {
    float seconds = static_cast<float>(timer->clock()) * millisecondsToSeconds;
    double dt = timer->step();

    // The average since start-up; the very first frame may come before the
    // clock has ticked, and 0 / 0 is no rate.
    float rate = seconds > 0.0f ? static_cast<float>(frameNumber) / seconds : 0.0f;
    std::cout << "FPS: " << rate << "\n";

    // The step reads the scene's list and adds or removes no ball.
    physics->simulate(balls, octreeRoot, dt);

    // Turned to where the ball is after this frame's step, before the view
    // is applied: the followed ball is centred in the frame it moved in.
    Camera& camera = Camera::instance();
    if (Ball* ball = followedBall()) {
        camera.lookAlong(ball->position() - camera.position());
    }

    glLoadIdentity();
    camera.apply();

    const GLfloat light[4] = {lightPosition.x, lightPosition.y, lightPosition.z, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);

    for (Ball* ball : balls) {
        ball->draw(lightPosition, frameNumber);
    }
    if (drawSurfaces) {
        for (Surface& surface : surfaces) {
            surface.draw(lightPosition, frameNumber);
        }
    }
    if (drawOctree) {
        octreeRoot->drawBoxes();
    }
    ++frameNumber;
}


Ball* Scene::followedBall() const {
    if (followIndex < 0 || followIndex >= static_cast<int>(balls.size())) {
        return nullptr;
    }
    return balls[followIndex];
}

void Scene::addBall(int kind) { balls.push_back(new Ball(ballRadius, kind)); }

void Scene::removeAllBalls() {
    for (Ball* ball : balls) {
        delete ball;
    }
    balls.clear();
    followIndex = -1;
}

void Scene::cycleFollow() {
    ++followIndex;
    if (balls.empty()) {
        followIndex = -1;
    } else if (followIndex >= static_cast<int>(balls.size())) {
        followIndex = 0;
    }
}

void Scene::togglePause() {
    physics->paused = !physics->paused;
}

void Scene::toggleOctree() { drawOctree = !drawOctree; }

void Scene::toggleSurfaces() { drawSurfaces = !drawSurfaces; }

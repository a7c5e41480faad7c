#include "app/scene.h"

#include <GL/gl.h>

#include <cstdlib>
#include <iostream>

#include "app/frame_timer.h"
#include "camera/camera.h"
#include "camera/camera_draw.h"
#include "level/level_reader.h"
#include "level/surface.h"
#include "level/surface_draw.h"
#include "level/text_source.h"
#include "octree/octree_node.h"
#include "octree/octree_node_draw.h"
#include "physics/ball.h"
#include "physics/ball_draw.h"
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
    Ball::installPainter(&glBallPainter());
    Surface::installPainter(&glSurfacePainter());
    OctreeNode::installPainter(&glOctreePainter());
    timer = new FrameTimer();

    std::cout << "Loading surfaces... ";
    if (!world.load(levelFileName)) {
        // Standard output stays as it was; why goes to standard error.
        std::cerr << world.reader().lastError() << "\n";
        std::exit(1);
    }
    std::cout << "done\n";

    std::cout << "Building tree...... ";
    if (!world.buildTree()) {
        // Without its whole tree balls would fall through the level: the
        // level is refused as one that cannot be read.
        std::cerr << levelFileName << ": cannot build the octree: " << TextSource::outOfMemory << "\n";
        std::exit(1);
    }
    std::cout << "done\n";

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

    // The step reads the world's list and adds or removes no ball.
    world.step(dt);

    // Turned to where the ball is after this frame's step, before the view
    // is applied: the followed ball is centred in the frame it moved in.
    Camera& camera = Camera::instance();
    if (Ball* ball = followedBall()) {
        camera.lookAlong(ball->position() - camera.position());
    }

    glLoadIdentity();
    apply(camera);

    const GLfloat light[4] = {lightPosition.x, lightPosition.y, lightPosition.z, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);

    // The balls' painter sees the whole frame's balls at once, with this
    // frame's view in place.
    Ball::Painter& ballPainter = glBallPainter();
    ballPainter.beginFrame();
    for (Ball* ball : world.balls()) {
        ball->draw(lightPosition, frameNumber);
    }
    ballPainter.endFrame();
    if (drawSurfaces) {
        Surface::Painter& surfacePainter = glSurfacePainter();
        surfacePainter.beginFrame(world.surfaces().size(), frameNumber);
        for (Surface& surface : world.surfaces()) {
            surface.draw(lightPosition, frameNumber);
        }
        surfacePainter.endFrame();
    }
    if (drawOctree) {
        world.tree().drawBoxes();
    }
    ++frameNumber;
}

Ball* Scene::followedBall() const {
    const std::vector<Ball*>& balls = world.balls();
    if (followIndex < 0 || followIndex >= static_cast<int>(balls.size())) {
        return nullptr;
    }
    return balls[followIndex];
}

// The ball takes its texture from the painter installed above.
void Scene::addBall(int kind) { world.addBall(ballRadius, kind); }

void Scene::removeAllBalls() {
    world.removeAllBalls();
    followIndex = -1;
}

void Scene::cycleFollow() {
    ++followIndex;
    const std::vector<Ball*>& balls = world.balls();
    if (balls.empty()) {
        followIndex = -1;
    } else if (followIndex >= static_cast<int>(balls.size())) {
        followIndex = 0;
    }
}

void Scene::togglePause() {
    PhysicsSettings& physics = world.physics();
    physics.paused = !physics.paused;
}

void Scene::toggleOctree() { drawOctree = !drawOctree; }

void Scene::toggleSurfaces() { drawSurfaces = !drawSurfaces; }

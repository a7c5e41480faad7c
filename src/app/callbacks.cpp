/*
 * Connects GLUT events to the Scene and Camera singletons and sets up the GL state they draw with.
 * While the main loop is idle, the pointer goes back to the window centre and a redraw is
 * requested, which runs and draws one scene frame. Keys and pointer movement change camera or
 * scene state between frames, so their effect shows in the next one.
 */
#include "app/callbacks.h"

#include <GL/glut.h>

#include <cstdlib>
#include <iostream>

#include "app/scene.h"
#include "camera/camera.h"

namespace {

constexpr int initialWidth = 800;
constexpr int initialHeight = 600;
constexpr double fieldOfView = 45.0;
constexpr double initialAspect = 1.3333333333333333;
constexpr double nearPlane = 1.0;
constexpr double farPlane = 1000.0;
constexpr float arrowTurn = 5.0f;
constexpr float mouseTurnPerPixel = 0.1f;
constexpr float speedChange = 0.1f;
constexpr unsigned char escapeKey = 27;

// Ends with the modelview matrix selected, because displayCallback resets the current matrix
// without choosing a mode first.
void setProjection(int width, int height, double aspect) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fieldOfView, aspect, nearPlane, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Halves in integers exactly as passiveMotionCallback does, so a pointer at rest reads as offset 0
// in odd sizes too: a width of 801 gives 400 in both.
void warpPointerToCentre() {
    int width = glutGet(GLUT_WINDOW_WIDTH);
    int height = glutGet(GLUT_WINDOW_HEIGHT);
    glutWarpPointer(width / 2, height / 2);
}

}  // namespace

void initGraphics() {
    std::cout << "Welcome to the Brinehollow minigolf collision" << std::endl;
    std::cout << "prototype.  At any time during the execution of this prototype," << std::endl;
    std::cout << "press the space bar to stop execution and reset the program" << std::endl;
    std::cout << "parameters." << std::endl;
    std::cout << std::endl;
    std::cout << std::endl;

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT, GL_FILL);
    glPolygonMode(GL_BACK, GL_LINE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    const GLfloat ambient[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    // The light's position is left to Scene::frame, which sends it after the view is applied,
    // because GL transforms it by the modelview matrix of that moment.
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);

    setProjection(initialWidth, initialHeight, initialAspect);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

    glutSetCursor(GLUT_CURSOR_NONE);
    glutFullScreen();
    warpPointerToCentre();
}

void displayCallback() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    Scene::instance().frame();
    glutSwapBuffers();
}

void reshapeCallback(int width, int height) {
    // The aspect ratio would divide by zero; the old projection still fits
    // whatever is left of the window.
    if (height <= 0) {
        return;
    }
    // Converted before dividing: 1920 / 1080 in integers would give 1 instead of about 1.78.
    setProjection(width, height, static_cast<double>(width) / static_cast<double>(height));
}

void idleCallback() {
    warpPointerToCentre();
    glutPostRedisplay();
}

void keyboardCallback(unsigned char key, int, int) {
    Scene& scene = Scene::instance();
    switch (key) {
        case 'w':
            // The change is below the camera's step limit of 5, so it counts in full; repeated s
            // presses take the speed below 0 and the eye moves backwards.
            Camera::instance().changeSpeed(speedChange);
            break;
        case 's':
            Camera::instance().changeSpeed(-speedChange);
            break;
        case ' ':
            Camera::instance().stop();
            break;
        case 't':
            scene.cycleFollow();
            break;
        case 'g':
            // An index below 0 makes followedBall return null, so the frame stops turning the
            // camera and the view stays where it was.
            scene.followIndex = -1;
            break;
        case 'p':
            scene.togglePause();
            break;
        case 'o':
            scene.toggleOctree();
            break;
        case 'd':
            scene.toggleSurfaces();
            break;
        case 'v':
            scene.addBall(1);
            break;
        case 'b':
            scene.addBall(2);
            break;
        case 'r':
            scene.removeAllBalls();
            break;
        case escapeKey:
            std::exit(0);
        default:
            break;
    }
}

void specialKeyCallback(int key, int, int) {
    switch (key) {
        case GLUT_KEY_RIGHT:
            Camera::instance().turnYaw(arrowTurn);
            break;
        case GLUT_KEY_LEFT:
            Camera::instance().turnYaw(-arrowTurn);
            break;
        case GLUT_KEY_UP:
            // Pitch is positive downwards: from level, one press gives -5 degrees, which looks up.
            Camera::instance().turnPitch(-arrowTurn);
            break;
        case GLUT_KEY_DOWN:
            Camera::instance().turnPitch(arrowTurn);
            break;
        default:
            break;
    }
}

void passiveMotionCallback(int x, int y) {
    // The idle callback puts the pointer back at the centre before every
    // frame, so the offset from the centre is the movement since then.
    int dx = x - glutGet(GLUT_WINDOW_WIDTH) / 2;
    // Window y grows downwards and so does pitch, so the sign is kept: 30 pixels below the centre
    // add 3 degrees.
    int dy = y - glutGet(GLUT_WINDOW_HEIGHT) / 2;
    // Yaw first: which way it turns depends on the pitch before this event.
    Camera::instance().turnYaw(dx * mouseTurnPerPixel);
    Camera::instance().turnPitch(dy * mouseTurnPerPixel);
}

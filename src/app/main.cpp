/*
 * Creates the GLUT window, registers the callbacks and hands control to the main loop.
 */
#include <GL/glut.h>

#include "app/callbacks.h"
#include "app/scene.h"

namespace {
const char* const windowTitle = "Avast ye brinehollow, plunder yon landlubbers off the port beam";
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitWindowSize(800, 600);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow(windowTitle);

    glutDisplayFunc(displayCallback);
    glutReshapeFunc(reshapeCallback);
    glutIdleFunc(idleCallback);
    glutKeyboardFunc(keyboardCallback);
    glutSpecialFunc(specialKeyCallback);
    glutPassiveMotionFunc(passiveMotionCallback);

    initGraphics();

    // The first use of Scene loads the level and needs the GL window; the timer starts after that,
    // so loading stays out of the first step.
    Scene::instance().startTimer();
    glutMainLoop();
    return 0;
}

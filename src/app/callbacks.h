#pragma once

// The window's fixed OpenGL state and the GLUT callbacks that connect the
// main loop to the scene and the camera.

// Prints the welcome text, sets the fixed state, goes full screen and puts
// the pointer at the window centre.
void initGraphics();

void displayCallback();
// A height of 0 (a minimised window) keeps the previous viewport and
// projection.
void reshapeCallback(int width, int height);
void idleCallback();
void keyboardCallback(unsigned char key, int x, int y);
void specialKeyCallback(int key, int x, int y);
void passiveMotionCallback(int x, int y);

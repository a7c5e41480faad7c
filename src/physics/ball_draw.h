#pragma once

#include "physics/ball.h"

// The OpenGL painter of the balls (render library): it reads "ball1.tga" for
// kind 1 and "ball2.tga" for any other kind, uploads the image as the ball's
// own texture, and leaves a white ball without texture when the image is
// unreadable or wider or taller than GL_MAX_TEXTURE_SIZE, saying why once on
// standard error. It needs a current GL context whenever it is used.
Ball::Painter& glBallPainter();

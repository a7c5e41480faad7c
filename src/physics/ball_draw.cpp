#include <GL/gl.h>
#include <GL/glu.h>

#include "physics/ball.h"
#include "physics/ball_graphics.h"
#include "texture/tga_image.h"

namespace {

constexpr GLint sphereSlices = 10;
constexpr GLint sphereStacks = 10;
constexpr GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The ball's texture and quadric, made once and released with the ball, so
// that adding and removing balls leaves nothing behind in GL.
class GlBallGraphics : public BallGraphics {
public:
    GlBallGraphics(unsigned texture, GLUquadric* quadric) : texture_(texture), quadric_(quadric) {}
    GlBallGraphics(const GlBallGraphics&) = delete;
    GlBallGraphics& operator=(const GlBallGraphics&) = delete;

    ~GlBallGraphics() override {
        if (quadric_ != nullptr) {
            gluDeleteQuadric(quadric_);
        }
        if (texture_ != 0) {
            GLuint name = texture_;
            glDeleteTextures(1, &name);
        }
    }

    unsigned texture() const override { return texture_; }

    void draw(const Ball& ball) override {
        const Vector3 centre = ball.position();
        glPushMatrix();
        glTranslatef(centre.x, centre.y, centre.z);
        // Half a turn about z: a ball has no orientation of its own and is
        // always drawn in this attitude.
        glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
        glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
        glMaterialfv(GL_FRONT, GL_AMBIENT, white);
        // Texture 0 has no image, so a ball whose image was unreadable shows
        // its white material alone.
        glBindTexture(GL_TEXTURE_2D, texture_);
        if (quadric_ != nullptr) {
            gluQuadricNormals(quadric_, GLU_SMOOTH);
            gluQuadricTexture(quadric_, GL_TRUE);
        }
        // Generation itself stays off: the sphere's own coordinates are used.
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        if (quadric_ != nullptr) {
            gluSphere(quadric_, ball.radius, sphereSlices, sphereStacks);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glPopMatrix();
    }

private:
    unsigned texture_;
    GLUquadric* quadric_;
};

}  // namespace

void Ball::attachGraphics() {
    unsigned texture = 0;
    {
        // The image lives only while it is uploaded; every ball uploads its
        // own copy.
        TgaImage image;
        if (image.read(kind == 1 ? "ball1.tga" : "ball2.tga")) {
            image.upload(texture);
        }
    }
    // gluNewQuadric gives null when out of memory; such a ball draws no sphere.
    graphics_ = std::make_unique<GlBallGraphics>(texture, gluNewQuadric());
}

#include <GL/gl.h>
#include <GL/glu.h>

#include "physics/ball.h"
#include "texture/tga_image.h"

namespace {

constexpr GLint sphereSlices = 10;
constexpr GLint sphereStacks = 10;
constexpr GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Every ball's texture is its own and goes with the ball, so that adding and
// removing balls leaves nothing behind in GL. The quadric is shared: its
// settings are set again for every ball.
class GlBallPainter : public Ball::Painter {
public:
    GlBallPainter() = default;
    GlBallPainter(const GlBallPainter&) = delete;
    GlBallPainter& operator=(const GlBallPainter&) = delete;

    unsigned makeTexture(int kind) override {
        // The image lives only while it is uploaded; every ball uploads its
        // own copy.
        TgaImage image;
        if (!image.read(kind == 1 ? "ball1.tga" : "ball2.tga")) {
            return 0;
        }
        unsigned texture = 0;
        image.upload(texture);
        return texture;
    }

    void releaseTexture(unsigned texture) override {
        const GLuint name = texture;
        glDeleteTextures(1, &name);
    }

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
        glBindTexture(GL_TEXTURE_2D, ball.texture());
        GLUquadric* quadric = sharedQuadric();
        if (quadric != nullptr) {
            gluQuadricNormals(quadric, GLU_SMOOTH);
            gluQuadricTexture(quadric, GL_TRUE);
        }
        // Generation itself stays off: the sphere's own coordinates are used.
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        if (quadric != nullptr) {
            gluSphere(quadric, ball.radius, sphereSlices, sphereStacks);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glPopMatrix();
    }

private:
    // Made on the first draw; gluNewQuadric gives null when out of memory,
    // and the balls then draw no sphere until it succeeds.
    GLUquadric* sharedQuadric() {
        if (quadric_ == nullptr) {
            quadric_ = gluNewQuadric();
        }
        return quadric_;
    }

    GLUquadric* quadric_ = nullptr;
};

}  // namespace

Ball::Painter& Ball::glPainter() {
    static GlBallPainter painter;
    return painter;
}

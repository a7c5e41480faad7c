#include <GL/gl.h>
#include <GL/glu.h>

#include <vector>

#include "physics/ball.h"
#include "texture/tga_image.h"

namespace {

constexpr GLint sphereSlices = 10;
constexpr GLint sphereStacks = 10;
constexpr GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// Every ball's texture is its own and goes with the ball, so that adding and
// removing balls leaves nothing behind in GL. The sphere is shared: one
// display list per radius, recorded once and replayed for every ball.
class GlBallPainter : public Ball::Painter {
public:
    GlBallPainter() = default;
    GlBallPainter(const GlBallPainter&) = delete;
    GlBallPainter& operator=(const GlBallPainter&) = delete;

    unsigned makeTexture(int kind) override {
        // The image lives only while it is uploaded; every ball uploads its
        // own copy.
        TgaImage image;
        if (!image.read(kind == 1 ? "ball1.tga" : "ball2.tga") || !fitsOneTexture(image)) {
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
        const GLuint sphere = sphereList(ball.radius);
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
        // Generation itself stays off: the sphere's own coordinates are used.
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        // List 0 is no list and draws nothing.
        glCallList(sphere);
        glBindTexture(GL_TEXTURE_2D, 0);
        glPopMatrix();
    }

private:
    // Whether the GL takes the image as one texture. A larger one is refused
    // (the ball is white) instead of being handed over, so that what a ball
    // holds stays within the largest texture the GL reports.
    static bool fitsOneTexture(const TgaImage& image) {
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        return image.width <= largest && image.height <= largest;
    }

    struct Sphere {
        float radius;
        GLuint list;
    };

    // The list holds what gluSphere sends with the quadric set as for every
    // ball (smooth normals, texture coordinates): the same vertices, normals
    // and texture coordinates, without working them out again for each ball
    // and each frame. 0 when no quadric or list could be made; the next draw
    // tries again.
    GLuint sphereList(float radius) {
        for (const Sphere& sphere : spheres_) {
            if (sphere.radius == radius) {
                return sphere.list;
            }
        }
        GLUquadric* quadric = gluNewQuadric();
        if (quadric == nullptr) {
            return 0;
        }
        const GLuint list = glGenLists(1);
        if (list != 0) {
            glNewList(list, GL_COMPILE);
            gluQuadricNormals(quadric, GLU_SMOOTH);
            gluQuadricTexture(quadric, GL_TRUE);
            gluSphere(quadric, radius, sphereSlices, sphereStacks);
            glEndList();
            spheres_.push_back({radius, list});
        }
        gluDeleteQuadric(quadric);
        return list;
    }

    // Every ball of the scene has the same radius, so this holds one entry.
    std::vector<Sphere> spheres_;
};

}  // namespace

Ball::Painter& Ball::glPainter() {
    static GlBallPainter painter;
    return painter;
}

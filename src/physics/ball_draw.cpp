#include "physics/ball_draw.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "camera/view_volume.h"
#include "physics/ball.h"
#include "texture/tga_image.h"
#include "texture/tga_image_draw.h"

namespace {

constexpr GLint sphereSlices = 10;
constexpr GLint sphereStacks = 10;
constexpr GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// The sphere of 10 slices and 10 stacks holds the sphere of 0.9404 of its
// radius: the nearest of its faces' planes lie that far from the centre.
constexpr float innerShare = 0.94f;
// A ball that fills less of the view than this (inner radius over distance,
// about 3 degrees) hides too little to be worth testing others against.
constexpr double smallestOccluderCover = 0.05;

// Every ball's texture is its own and goes with the ball, so that adding and
// removing balls leaves nothing behind in GL. The sphere is shared: one
// display list per radius, recorded once and replayed for every ball.
// Within a frame (beginFrame to endFrame) a ball that lies wholly outside
// the view or wholly behind a nearer ball is not sent to GL, the calls that
// every ball makes alike are made once, and the rest are drawn nearest first
// where that cannot change the picture.
class GlBallPainter : public Ball::Painter {
public:
    GlBallPainter() = default;
    GlBallPainter(const GlBallPainter&) = delete;
    GlBallPainter& operator=(const GlBallPainter&) = delete;

    unsigned makeTexture(int kind) override {
        // The image lives only while it is uploaded; every ball uploads its
        // own copy.
        TgaImage image;
        const char* const fileName = kind == 1 ? "ball1.tga" : "ball2.tga";
        if (!image.read(fileName)) {
            sayOnce(fileName, image.problem());
            return 0;
        }
        if (!fitsOneTexture(image)) {
            sayOnce(fileName, std::to_string(image.width) + " x " + std::to_string(image.height) +
                                  " pixels, beyond the largest texture of " +
                                  std::to_string(largestTexture()));
            return 0;
        }
        unsigned texture = 0;
        upload(image, texture);
        return texture;
    }

    void releaseTexture(unsigned texture) override {
        const GLuint name = texture;
        glDeleteTextures(1, &name);
    }

    void draw(const Ball& ball) override {
        if (!inFrame_) {
            // A ball drawn on its own is a frame of one ball.
            beginFrame();
            draw(ball);
            endFrame();
            return;
        }
        // The white material and the texture generation mode stay as the
        // first ball set them until the surfaces, drawn after the balls,
        // set their own; so they are set once, even when no ball shows.
        if (!stateSet_) {
            setBallState();
            stateSet_ = true;
        }
        const float margin = cullMargin(ball.radius);
        if (view_.excludesSphere(ball.position(), ball.radius, margin)) {
            return;
        }
        // Drawn at endFrame, still before anything else of the frame, once
        // it is known which balls lie behind others.
        shown_.push_back({&ball, view_.see(ball.position(), ball.radius, innerShare * ball.radius - margin)});
    }

    void beginFrame() override {
        float modelView[16];
        float projection[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        view_ = ViewVolume(modelView, projection);
        inFrame_ = true;
        stateSet_ = false;
        shown_.clear();
    }

    void endFrame() override {
        // As after drawing every ball on its own: texture 0 bound once a
        // ball was drawn, and nothing changed without one.
        chooseOccluders();
        drawn_.clear();
        for (const Shown& shown : shown_) {
            if (!hidden(shown)) {
                drawn_.push_back(&shown);
            }
        }
        // The next ball's bind replaces this one's, so texture 0 is bound
        // once, after the last ball.
        if (drawn_.size() > maxOrdered) {
            for (const Shown* shown : drawn_) {
                drawSphere(*shown->ball);
            }
        } else {
            drawNearestFirst();
        }
        if (stateSet_) {
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        shown_.clear();
        inFrame_ = false;
        stateSet_ = false;
    }

private:
    // The calls that are the same for every ball. Material and texture
    // generation mode depend on no matrix, so they may come before the
    // ball's own.
    static void setBallState() {
        glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
        glMaterialfv(GL_FRONT, GL_AMBIENT, white);
        // Generation itself stays off: the sphere's own coordinates are used.
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    }

    void drawSphere(const Ball& ball) {
        const GLuint sphere = sphereList(ball.radius);
        const Vector3 centre = ball.position();
        glPushMatrix();
        glTranslatef(centre.x, centre.y, centre.z);
        // Half a turn about z: a ball has no orientation of its own and is
        // always drawn in this attitude.
        glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
        // Texture 0 has no image, so a ball whose image was unreadable shows
        // its white material alone.
        glBindTexture(GL_TEXTURE_2D, ball.texture());
        // List 0 is no list and draws nothing.
        glCallList(sphere);
        glPopMatrix();
    }

    struct Shown {
        const Ball* ball;
        ViewVolume::SeenSphere seen;
    };

    // The balls that cover most of the view, as far as they can hide others:
    // those that fill a wide cone and lie wholly between the clipping planes.
    void chooseOccluders() {
        occluderCount_ = 0;
        for (const Shown& shown : shown_) {
            const double cover = shown.seen.inner / shown.seen.distance;
            if (!(cover > smallestOccluderCover)) {
                continue;
            }
            // Kept sorted, widest first.
            int at = occluderCount_ < maxOccluders ? occluderCount_++ : maxOccluders;
            while (at > 0 && occluders_[at - 1]->seen.inner / occluders_[at - 1]->seen.distance < cover) {
                if (at < maxOccluders) {
                    occluders_[at] = occluders_[at - 1];
                }
                --at;
            }
            if (at < maxOccluders) {
                occluders_[at] = &shown;
            }
        }
    }

    // Whether a ball nearer to the eye covers all of this one: then it adds
    // no pixel, whatever the order, and is not sent.
    bool hidden(const Shown& shown) const {
        const float margin = cullMargin(shown.ball->radius);
        for (int i = 0; i < occluderCount_; ++i) {
            if (occluders_[i] != &shown && view_.hides(occluders_[i]->seen, shown.seen, margin)) {
                return true;
            }
        }
        return false;
    }

    // Nearer balls first, so that the depth test turns away more of what
    // lies behind them before it is shaded; but two balls that could meet
    // at one depth in one pixel keep the order of the list, since the first
    // drawn of two equal depths is the one that shows. So the picture is the
    // picture of the list's order. Each step draws the nearest ball whose
    // earlier partners in the list are drawn.
    void drawNearestFirst() {
        const size_t count = drawn_.size();
        partners_.assign(count * count, 0);
        waiting_.assign(count, 0);
        done_.assign(count, 0);
        for (size_t later = 0; later < count; ++later) {
            const float margin = cullMargin(drawn_[later]->ball->radius);
            for (size_t earlier = 0; earlier < later; ++earlier) {
                if (view_.mayTie(drawn_[earlier]->seen, drawn_[later]->seen, margin)) {
                    partners_[earlier * count + later] = 1;
                    ++waiting_[later];
                }
            }
        }
        for (size_t step = 0; step < count; ++step) {
            size_t next = count;
            for (size_t i = 0; i < count; ++i) {
                if (!done_[i] && waiting_[i] == 0 &&
                    (next == count || drawn_[i]->seen.depth < drawn_[next]->seen.depth)) {
                    next = i;
                }
            }
            // The partners only ever point forward in the list, so the
            // earliest ball not yet drawn is always free.
            done_[next] = 1;
            drawSphere(*drawn_[next]->ball);
            for (size_t later = next + 1; later < count; ++later) {
                if (partners_[next * count + later] != 0) {
                    --waiting_[later];
                }
            }
        }
    }

    // The sphere's corners lie on its radius and its faces within it; the
    // margin covers the rounding of the matrices and of the clipper, so
    // that a ball left out would not have touched a pixel.
    static float cullMargin(float radius) { return 0.01f * radius + 0.01f; }

    // Whether the GL takes the image as one texture. A larger one is refused
    // (the ball is white) instead of being handed over, so that what a ball
    // holds stays within the largest texture the GL reports.
    static bool fitsOneTexture(const TgaImage& image) {
        const GLint largest = largestTexture();
        return image.width <= largest && image.height <= largest;
    }
    static GLint largestTexture() {
        GLint largest = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
        return largest;
    }

    // Why a ball is white, on standard error: once for each file and
    // reason, however many balls are made without the image.
    void sayOnce(const char* fileName, const std::string& reason) {
        std::string line = std::string(fileName) + ": " + reason + "; its balls are white";
        if (said_.insert(line).second) {
            std::cerr << line << "\n";
        }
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
    // Between beginFrame and endFrame: what the frame's camera shows, and
    // whether the shared state has been set in this frame.
    ViewVolume view_;
    bool inFrame_ = false;
    bool stateSet_ = false;
    // The frame's balls within the view, in the order of the list, and the
    // widest of them.
    std::vector<Shown> shown_;
    static constexpr int maxOccluders = 8;
    const Shown* occluders_[maxOccluders] = {};
    int occluderCount_ = 0;
    // The balls to draw, in the order of the list, and for their order:
    // which pairs could meet at one depth, how many earlier partners each
    // still waits for, and which are drawn. Above maxOrdered balls, the
    // pairs would cost more than the order saves: the list's order stays.
    static constexpr size_t maxOrdered = 512;
    std::vector<const Shown*> drawn_;
    std::vector<unsigned char> partners_;
    std::vector<unsigned> waiting_;
    std::vector<unsigned char> done_;
    // The lines sayOnce() has printed.
    std::set<std::string> said_;
};

}  // namespace

Ball::Painter& glBallPainter() {
    static GlBallPainter painter;
    return painter;
}

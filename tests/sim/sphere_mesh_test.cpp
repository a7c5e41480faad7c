// The balls' sphere in a run's glTF file against the one GLU draws for the
// program: the test program takes GLU's immediate-mode calls itself, so
// gluSphere runs without a GL context and hands over every vertex.
#include "sphere_mesh.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Corner {
    float position[3];
    float normal[3];
    float texCoord[2];
};

// What GLU sent: each quad strip's corners in order.
std::vector<std::vector<Corner>> strips;
Corner current{};

}  // namespace

extern "C" {
void glBegin(GLenum mode) {
    EXPECT_EQ(mode, static_cast<GLenum>(GL_QUAD_STRIP));
    strips.emplace_back();
}
void glEnd() {}
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    current.normal[0] = x;
    current.normal[1] = y;
    current.normal[2] = z;
}
void glTexCoord2f(GLfloat s, GLfloat t) {
    current.texCoord[0] = s;
    current.texCoord[1] = t;
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    current.position[0] = x;
    current.position[1] = y;
    current.position[2] = z;
    strips.back().push_back(current);
}
}

namespace {

void expectSameCorner(const SphereMesh& mesh, std::uint16_t index, const Corner& drawn, float radius) {
    // GLU works in floats through its own sine tables: within a few ulps.
    const float tolerance = 1e-6f * radius;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(mesh.positions[3 * index + c], drawn.position[c], tolerance) << "vertex " << index;
        EXPECT_NEAR(mesh.normals[3 * index + c], drawn.normal[c], 1e-6f) << "vertex " << index;
    }
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(mesh.texCoords[2 * index + c], drawn.texCoord[c], 1e-6f) << "vertex " << index;
    }
}

bool collapsed(const Corner& a, const Corner& b, const Corner& c) {
    const auto same = [](const Corner& p, const Corner& q) {
        return p.position[0] == q.position[0] && p.position[1] == q.position[1] &&
               p.position[2] == q.position[2];
    };
    return same(a, b) || same(b, c) || same(a, c);
}

TEST(SphereMeshTest, TrianglesAreTheQuadStripsOfGluSphere) {
    struct Case {
        float radius;
        int slices;
        int stacks;
    };
    // The program's ball, and shapes that would show a slice and a stack
    // mixed up.
    for (const Case& c : {Case{3.0f, 10, 10}, Case{1.5f, 7, 4}, Case{3.0f, 3, 2}}) {
        SCOPED_TRACE(::testing::Message() << c.radius << " " << c.slices << " " << c.stacks);
        strips.clear();
        GLUquadric* quadric = gluNewQuadric();
        gluQuadricNormals(quadric, GLU_SMOOTH);
        gluQuadricTexture(quadric, GL_TRUE);
        gluSphere(quadric, c.radius, c.slices, c.stacks);
        gluDeleteQuadric(quadric);

        const SphereMesh mesh = SphereMesh::quadric(c.radius, c.slices, c.stacks);
        // Each quad of a strip, corners 2k, 2k+1, 2k+3, 2k+2, as two
        // triangles in its winding, but for those a pole collapses.
        std::size_t next = 0;
        ASSERT_EQ(strips.size(), static_cast<std::size_t>(c.stacks));
        for (const std::vector<Corner>& strip : strips) {
            ASSERT_EQ(strip.size(), 2u * (c.slices + 1));
            for (std::size_t k = 0; k + 3 < strip.size(); k += 2) {
                const Corner* triangles[2][3] = {{&strip[k], &strip[k + 1], &strip[k + 3]},
                                                 {&strip[k], &strip[k + 3], &strip[k + 2]}};
                for (const auto& triangle : triangles) {
                    if (collapsed(*triangle[0], *triangle[1], *triangle[2])) {
                        continue;
                    }
                    ASSERT_LT(next + 2, mesh.indices.size());
                    for (int i = 0; i < 3; ++i) {
                        expectSameCorner(mesh, mesh.indices[next + i], *triangle[i], c.radius);
                    }
                    next += 3;
                }
            }
        }
        EXPECT_EQ(next, mesh.indices.size());
        for (std::size_t v = 0; v < mesh.normals.size(); v += 3) {
            const float length = std::hypot(mesh.normals[v], mesh.normals[v + 1], mesh.normals[v + 2]);
            EXPECT_NEAR(length, 1.0f, 1e-6f);
        }
    }
}

}  // namespace

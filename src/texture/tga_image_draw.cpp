/*
 * Turns a decoded image into a new OpenGL texture on each call, overwriting the caller's name, so
 * deleting an earlier texture is up to the caller.
 */
#include "texture/tga_image_draw.h"

#include <GL/gl.h>

#include "texture/tga_image.h"

void upload(const TgaImage& image, unsigned& textureName) {
    // Without pixels the sizes are 0, so nothing is read from the null block.
    const bool hasPixels = image.pixels != nullptr;
    const GLsizei uploadWidth = hasPixels ? image.width : 0;
    const GLsizei uploadHeight = hasPixels ? image.height : 0;

    GLuint name = 0;
    glGenTextures(1, &name);
    textureName = name;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The default minifying filter needs mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, uploadWidth, uploadHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.get());
}

#pragma once

class TgaImage;

// The image's GL side (render library): generates a texture, writes its name
// into textureName, leaves it bound and uploads the pixels as RGBA; an image
// without pixels uploads as an empty texture. Needs a current GL context.
void upload(const TgaImage& image, unsigned& textureName);

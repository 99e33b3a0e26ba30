#include "tools/product_pictures.h"

#include "tools/png_image.h"

namespace korvalo::sim {

std::uint32_t pictureColor(std::string_view productId) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : productId) h = (h ^ c) * 16777619u;
    // Keep every channel clearly away from black and white.
    const std::uint32_t r = 0x30 + (h & 0xFF) % 0xA0;
    const std::uint32_t g = 0x30 + ((h >> 8) & 0xFF) % 0xA0;
    const std::uint32_t b = 0x30 + ((h >> 16) & 0xFF) % 0xA0;
    return (r << 16) | (g << 8) | b;
}

std::string productPicturePng(std::string_view productId, bool thumbnail) {
    const int w = thumbnail ? 50 : kPictureWidth;
    const int h = thumbnail ? 50 : kPictureHeight;
    const std::uint32_t color = pictureColor(productId);
    // A white frame, so a fitted picture shows its edges.
    return encodePng(w, h, [&](int x, int y) -> std::uint32_t {
        const bool frame = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
        return frame ? 0xFFFFFFu : color;
    });
}

}  // namespace korvalo::sim

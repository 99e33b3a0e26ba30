// A minimal PNG writer (8-bit RGB, stored deflate blocks) so the simulator can serve real
// pictures without shipping image files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace korvalo::sim {

// colorAt(x, y) returns 0xRRGGBB.
std::string encodePng(int width, int height, const std::function<std::uint32_t(int, int)>& colorAt);

}  // namespace korvalo::sim

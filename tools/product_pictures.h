// The pictures the simulator serves for product ids: a full-size picture and its 50 x 50
// thumbnail, each a PNG whose colour follows the id, so tests can tell products apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvalo::sim {

inline constexpr int kPictureWidth = 240;
inline constexpr int kPictureHeight = 180;

// 0xRRGGBB, the main colour of the id's picture.
std::uint32_t pictureColor(std::string_view productId);
std::string productPicturePng(std::string_view productId, bool thumbnail = false);

}  // namespace korvalo::sim

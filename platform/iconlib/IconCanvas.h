// A 16 x 16 drawing surface for the icons and the BMP file writer.
#pragma once

#include <cstdint>
#include <vector>

namespace corvane {

constexpr int kIconSize = 16;

/// 0xAARRGGBB; alpha 0 is transparent.
using Color = uint32_t;
constexpr Color kClear = 0x00000000;

class IconCanvas {
 public:
  IconCanvas() : pixels_(kIconSize * kIconSize, kClear) {}

  /// Pixels outside the icon are ignored, so shapes may overhang the border.
  void Pixel(int x, int y, Color c);
  Color At(int x, int y) const;
  /// Filled rectangle and frame, corners inclusive.
  void Fill(int x0, int y0, int x1, int y1, Color c);
  void Frame(int x0, int y0, int x1, int y1, Color c);
  void Line(int x0, int y0, int x1, int y1, Color c);
  /// Every pixel whose centre lies within r of (cx, cy).
  void Disc(double cx, double cy, double r, Color c);
  /// Rows of text, one character per pixel; '.' and ' ' leave the pixel alone,
  /// the other characters are looked up in keys and take the colour at the
  /// same position of colors.
  void Art(int x0, int y0, const std::vector<const char*>& rows, const char* keys,
           const std::vector<Color>& colors);
  /// Gives every clear pixel next to a drawn one (left, right, above, below)
  /// the colour c: a dark rim keeps the icons readable on any background.
  void Outline(Color c);

  const std::vector<Color>& Pixels() const { return pixels_; }

 private:
  std::vector<Color> pixels_;
};

/// The icons side by side as one BMP file: 32 bits per pixel with an alpha
/// mask (BITMAPV4HEADER, BI_BITFIELDS), rows bottom-up, icon 0 leftmost.
std::vector<uint8_t> WriteStripBmp(const std::vector<IconCanvas>& icons);

}  // namespace corvane

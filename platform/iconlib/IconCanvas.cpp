/*
 * Draws on a 16x16 ARGB canvas stored row by row. Every primitive writes through Pixel, which
 * drops coordinates outside the canvas, and At reads anything outside as clear. Shapes can
 * therefore overhang the edge, and Outline sees the border as empty. WriteStripBmp lays a list of
 * canvases side by side in one 32-bit BMP file with an alpha mask.
 */
#include "platform/iconlib/IconCanvas.h"

#include <cstdlib>
#include <cstring>

namespace corvane {

void IconCanvas::Pixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= kIconSize || y >= kIconSize) return;
  // Row-major index; for example, (3, 2) is pixels_[35].
  pixels_[static_cast<size_t>(y * kIconSize + x)] = c;
}

Color IconCanvas::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= kIconSize || y >= kIconSize) return kClear;
  return pixels_[static_cast<size_t>(y * kIconSize + x)];
}

void IconCanvas::Fill(int x0, int y0, int x1, int y1, Color c) {
  // Both corners are inclusive. Corners given in reverse order (x0 > x1 or y0 > y1) draw nothing.
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) Pixel(x, y, c);
}

void IconCanvas::Frame(int x0, int y0, int x1, int y1, Color c) {
  for (int x = x0; x <= x1; ++x) {
    Pixel(x, y0, c);
    Pixel(x, y1, c);
  }
  for (int y = y0; y <= y1; ++y) {
    Pixel(x0, y, c);
    Pixel(x1, y, c);
  }
}

// Integer line drawing with one combined error term, drawing both endpoints. For (0,0) to (2,1):
// dx=2, dy=-1, err=1. The first step gives err=2 at (1,1), the second gives err=1 at (2,1), and
// the loop stops there.
void IconCanvas::Line(int x0, int y0, int x1, int y1, Color c) {
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    Pixel(x0, y0, c);
    if (x0 == x1 && y0 == y1) return;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void IconCanvas::Disc(double cx, double cy, double r, Color c) {
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      // Tests each pixel's centre. Disc(8, 8, 1) fills only (7,7), (8,7), (7,8) and (8,8), whose
      // centres lie at a squared distance of 0.5; (6,7) is at 2.5 and is left alone.
      double ddx = x + 0.5 - cx, ddy = y + 0.5 - cy;
      if (ddx * ddx + ddy * ddy <= r * r) Pixel(x, y, c);
    }
}

void IconCanvas::Art(int x0, int y0, const std::vector<const char*>& rows, const char* keys,
                     const std::vector<Color>& colors) {
  for (size_t row = 0; row < rows.size(); ++row)
    for (size_t col = 0; rows[row][col] != '\0'; ++col) {
      // The character's position in keys selects the colour. With keys "abc", 'b' takes colors[1].
      // A character not in keys, or whose position is past the end of colors, is skipped.
      const char* key = std::strchr(keys, rows[row][col]);
      if (rows[row][col] == '.' || rows[row][col] == ' ' || key == nullptr) continue;
      size_t k = static_cast<size_t>(key - keys);
      if (k < colors.size()) Pixel(x0 + static_cast<int>(col), y0 + static_cast<int>(row), colors[k]);
    }
}

void IconCanvas::Outline(Color c) {
  // Reads from a copy so that rim pixels added in this pass do not count as drawn. Reading the
  // live canvas would let the rim spread across every clear pixel that follows.
  IconCanvas before = *this;
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      // Only clear pixels change. A drawn pixel on the edge gets no rim beyond the canvas, because
      // the neighbours there are never visited.
      if (before.At(x, y) != kClear) continue;
      if (before.At(x - 1, y) != kClear || before.At(x + 1, y) != kClear || before.At(x, y - 1) != kClear ||
          before.At(x, y + 1) != kClear)
        Pixel(x, y, c);
    }
}

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  // Little-endian, as BMP headers need.
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kV4HeaderSize = 108;

}  // namespace

std::vector<uint8_t> WriteStripBmp(const std::vector<IconCanvas>& icons) {
  // For 30 icons, width is 480 pixels and imageSize is 480*16*4 = 30720 bytes.
  const uint32_t width = static_cast<uint32_t>(icons.size()) * kIconSize;
  const uint32_t imageSize = width * kIconSize * 4;
  // The pixel data starts right after the 14-byte file header and the 108-byte V4 header, at byte
  // 122.
  const uint32_t offset = kFileHeaderSize + kV4HeaderSize;
  std::vector<uint8_t> out;
  out.reserve(offset + imageSize);
  out.push_back('B');
  out.push_back('M');
  Put32(out, offset + imageSize);
  Put32(out, 0);  // reserved
  Put32(out, offset);
  Put32(out, kV4HeaderSize);
  Put32(out, width);
  Put32(out, kIconSize);  // positive height: rows bottom-up
  Put16(out, 1);          // planes
  Put16(out, 32);         // bits per pixel
  Put32(out, 3);          // BI_BITFIELDS
  Put32(out, imageSize);
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, 0);  // colours used
  Put32(out, 0);  // important colours
  Put32(out, 0x00FF0000);  // red mask
  Put32(out, 0x0000FF00);  // green mask
  Put32(out, 0x000000FF);  // blue mask
  Put32(out, 0xFF000000);  // alpha mask
  Put32(out, 0x73524742);  // 'sRGB'
  // With the 9 endpoint words and 3 gamma words, the header's fields add up to 40 + 16 + 4 + 48 =
  // 108 bytes.
  for (int i = 0; i < 9 + 3; ++i) Put32(out, 0);  // endpoints and gamma, unused with sRGB
  // Bottom row first. Each row runs through every icon before moving up, so icon 0 is leftmost.
  // Each 0xAARRGGBB pixel is written little-endian as B, G, R, A bytes, which matches the masks.
  // An empty list gives a 122-byte header with no pixels.
  for (int y = kIconSize - 1; y >= 0; --y)
    for (const IconCanvas& icon : icons)
      for (int x = 0; x < kIconSize; ++x) Put32(out, icon.At(x, y));
  return out;
}

}  // namespace corvane

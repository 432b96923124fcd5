/*
 * Cuts a horizontal strip into 16-pixel squares, keeping each one as an image and as an icon in
 * two parallel lists with the same index.
 */
#include "desktop/ImageList.h"

#include <QPixmap>

void ImageList::AddStrip(const QImage& strip) {
  // A 40-pixel strip gives pieces at x 0 and 16; its last 8 pixels are dropped.
  for (int x = 0; x + kSize <= strip.width(); x += kSize) {
    QImage piece = strip.copy(x, 0, kSize, kSize);
    images_.push_back(piece);
    icons_.push_back(QIcon(QPixmap::fromImage(piece)));
  }
}

QIcon ImageList::Icon(int index) const {
  if (index < 0 || index >= Count()) return {};
  return icons_[static_cast<size_t>(index)];
}

QImage ImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return {};
  return images_[static_cast<size_t>(index)];
}

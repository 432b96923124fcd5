// The object icons: 16 x 16 images cut from the icon library's strip, the
// leftmost at index 0. One list serves the object picker's tree and the
// new-object dialog's class box for the whole run.
#pragma once

#include <QIcon>
#include <QImage>
#include <vector>

class ImageList {
 public:
  static constexpr int kSize = 16;

  int Count() const { return static_cast<int>(icons_.size()); }
  void Clear() {
    images_.clear();
    icons_.clear();
  }
  /// Cuts strip into 16 x 16 images and appends them (a narrow last piece is
  /// dropped, as the strip holds whole icons only).
  void AddStrip(const QImage& strip);
  /// Image index; an empty icon for an index outside the list.
  QIcon Icon(int index) const;
  QImage Image(int index) const;

 private:
  std::vector<QImage> images_;
  std::vector<QIcon> icons_;
};

// A node of the object picker's tree: a tree-widget item that the directory
// layer can walk (NodeToName and the like), with its image index and the
// picker's sibling order.
#pragma once

#include <QTreeWidgetItem>
#include <string>

#include "directory/NWHelper3.h"

class ImageList;

class PickerNode : public QTreeWidgetItem, public TreeNode {
 public:
  explicit PickerNode(const QString& text);

  std::string NodeText() const override;
  int NodeLevel() const override;
  const TreeNode* NodeParent() const override;

  /// The image index; -1 while none was set.
  int ImageIndex() const;
  /// Sets the image for the normal and the selected state.
  void SetImageIndex(int index, const ImageList& images);
  /// The has-children marker: the expand button before any child exists.
  void SetHasChildren(bool on);
  bool HasChildren() const;

  /// The sibling order: TV2Compare below zero.
  bool operator<(const QTreeWidgetItem& other) const override;
};

/// Image index of a minus b; when equal, the texts compared byte by byte with
/// A to Z lower-cased: the difference of the first differing bytes, else of
/// the lengths.
int TV2Compare(const PickerNode& a, const PickerNode& b);

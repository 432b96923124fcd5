/*
 * Implements the picker's tree node: the text and an image index are stored in column 0 of a
 * QTreeWidgetItem, and the parent chain is exposed to the directory layer as a TreeNode. Sibling
 * order comes from TV2Compare, which Qt's sorting reaches through operator<.
 */
#include "desktop/PickerNode.h"

#include "desktop/ImageList.h"

namespace {

constexpr int kImageRole = Qt::UserRole + 1;

// Only ASCII A to Z are lowered; every other byte, including the bytes of non-ASCII characters, is
// compared as it is.
unsigned char LowerByte(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b + ('a' - 'A')) : b;
}

}  // namespace

PickerNode::PickerNode(const QString& text) {
  setText(0, text);
  // Every node starts without an image (-1) and without an expand button until SetHasChildren is
  // called.
  setData(0, kImageRole, -1);
  setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

std::string PickerNode::NodeText() const { return text(0).toStdString(); }

// A top-level node is at level 0 and its children at level 1.
int PickerNode::NodeLevel() const {
  int level = 0;
  for (const QTreeWidgetItem* p = parent(); p; p = p->parent()) ++level;
  return level;
}

// Null for a top-level node, whose parent() is null.
const TreeNode* PickerNode::NodeParent() const { return dynamic_cast<const PickerNode*>(parent()); }

int PickerNode::ImageIndex() const { return data(0, kImageRole).toInt(); }

void PickerNode::SetImageIndex(int index, const ImageList& images) {
  setData(0, kImageRole, index);
  setIcon(0, images.Icon(index));
}

void PickerNode::SetHasChildren(bool on) {
  setChildIndicatorPolicy(on ? QTreeWidgetItem::ShowIndicator : QTreeWidgetItem::DontShowIndicator);
}

bool PickerNode::HasChildren() const { return childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator; }

bool PickerNode::operator<(const QTreeWidgetItem& other) const {
  // The static_cast requires every item in the tree to be a PickerNode.
  return TV2Compare(*this, static_cast<const PickerNode&>(other)) < 0;
}

int TV2Compare(const PickerNode& a, const PickerNode& b) {
  // The image index decides first: index 2 sorts before 5 whatever the text, and -1 sorts before
  // any index of 0 or more. With equal indexes, "abc" and "ABD" differ at 'c' and 'd', giving -1;
  // "ab" and "abc" give 2 - 3 = -1.
  int r = a.ImageIndex() - b.ImageIndex();
  if (r != 0) return r;
  std::string x = a.NodeText();
  std::string y = b.NodeText();
  for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
    int d = LowerByte(x[i]) - LowerByte(y[i]);
    if (d != 0) return d;
  }
  return static_cast<int>(x.size()) - static_cast<int>(y.size());
}

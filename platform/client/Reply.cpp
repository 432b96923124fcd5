/*
 * Splits a Pending result into batches whose wire sizes, counted from kHeader, stay within
 * capacity, moving items out and advancing next and nextValue so the following call resumes there.
 * Each batch takes at least one item, even one larger than capacity.
 */
#include "platform/client/Reply.h"

namespace dirclient {

namespace {

constexpr size_t kHeader = 16;  // a reply's own counts and lengths

size_t AttrHeader(const ReplyAttr& a) { return a.name.size() + 1 + 12; }

size_t ObjectSize(const ReplyObject& o) {
  size_t n = o.name.size() + 1 + sizeof(TDirEntryInfo) + 4;
  for (const auto& a : o.attrs) {
    n += AttrHeader(a);
    for (const auto& v : a.values) n += WireSize(v);
  }
  return n;
}

bool FillAttrs(Pending& p, size_t capacity, ReplyData& out) {
  size_t used = kHeader;
  while (p.next < p.attrs.size()) {
    ReplyAttr& src = p.attrs[p.next];
    bool empty = out.attrs.empty();
    if (!empty && used + AttrHeader(src) > capacity) return false;
    used += AttrHeader(src);
    ReplyAttr part{src.name, src.syntax, {}, src.def};
    while (p.nextValue < src.values.size()) {
      size_t w = WireSize(src.values[p.nextValue]);
      // The batch's first value is always taken: with capacity 20, kHeader 16 and a 15-byte
      // header, one value still moves.
      bool first = empty && part.values.empty();
      if (!first && used + w > capacity) break;
      used += w;
      part.values.push_back(std::move(src.values[p.nextValue++]));
    }
    bool whole = p.nextValue >= src.values.size();
    // An attribute whose header fit but none of whose values did is left whole for the next batch.
    if (part.values.empty() && !src.values.empty() && !empty) return false;
    out.attrs.push_back(std::move(part));
    // A partly moved attribute ends the batch; the next one repeats its name with the remaining
    // values.
    if (!whole) return false;
    ++p.next;
    p.nextValue = 0;
  }
  return true;
}

template <class T, class SizeFn>
bool FillList(std::vector<T>& src, size_t& next, size_t capacity, std::vector<T>& out, SizeFn size) {
  size_t used = kHeader;
  while (next < src.size()) {
    size_t s = size(src[next]);
    if (!out.empty() && used + s > capacity) return false;
    used += s;
    out.push_back(std::move(src[next++]));
  }
  return true;
}

}  // namespace

bool FillBatch(Pending& p, size_t capacity, ReplyData& out) {
  out = ReplyData{};
  out.kind = p.kind;
  switch (p.kind) {
    case ReplyKind::Attrs:
      return FillAttrs(p, capacity, out);
    case ReplyKind::AttrDefs:
      return FillList(p.attrs, p.next, capacity, out.attrs,
                      [](const ReplyAttr& a) { return a.name.size() + 1 + sizeof(TDirAttrDefInfo); });
    case ReplyKind::Objects:
      return FillList(p.objects, p.next, capacity, out.objects, ObjectSize);
    case ReplyKind::ClassDefs:
      return FillList(p.classes, p.next, capacity, out.classes,
                      [](const ReplyClass& c) { return c.name.size() + 1 + sizeof(TDirClassDefInfo); });
    case ReplyKind::ClassNames:
      return FillList(p.names, p.next, capacity, out.names, [](const std::string& n) { return n.size() + 1 + 4; });
    case ReplyKind::None:
      return true;
  }
  return true;
}

}  // namespace dirclient

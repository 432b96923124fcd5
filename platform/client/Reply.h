// Request and reply buffers, filter cursors, and the batching that fills a
// reply up to the caller's buffer size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/client/DirClient.h"
#include "platform/client/Values.h"

namespace dirclient {

struct ReplyAttr {
  std::string name;
  uint32_t syntax = 0;
  std::vector<Value> values;
  TDirAttrDefInfo def{};
};

struct ReplyObject {
  std::string name;
  TDirEntryInfo info{};
  std::vector<ReplyAttr> attrs;
};

struct ReplyClass {
  std::string name;
  TDirClassDefInfo info{};
};

enum class ReplyKind { None, Attrs, Objects, AttrDefs, ClassDefs, ClassNames };

/// A whole result, handed out batch by batch.
struct Pending {
  ReplyKind kind = ReplyKind::None;
  std::vector<ReplyAttr> attrs;
  std::vector<ReplyObject> objects;
  std::vector<ReplyClass> classes;
  std::vector<std::string> names;
  size_t next = 0;       // first item not handed out yet
  size_t nextValue = 0;  // Attrs: first value of attrs[next] not handed out yet
};

/// One batch, as the reply calls read it.
struct ReplyData {
  ReplyKind kind = ReplyKind::None;
  int32_t failure = 0;  // the code of the operation that failed to fill this reply
  std::vector<ReplyAttr> attrs;
  std::vector<ReplyObject> objects;
  std::vector<ReplyClass> classes;
  std::vector<std::string> names;
  size_t attr = 0, value = 0, object = 0, cls = 0, name = 0;
  std::vector<ReplyAttr>* current = nullptr;  // attrs being read: of the reply or of the last object
  ReplyAttr* currentAttr = nullptr;           // the attribute whose values are being read
};

/// Moves the next batch of p into out, up to capacity bytes of wire size (at
/// least one item, so an iteration always moves on). True when p is done.
bool FillBatch(Pending& p, size_t capacity, ReplyData& out);

struct RequestItem {
  enum Kind { AttrName, ClassName, AttrValue, Change, ChangeValue } kind = AttrName;
  uint32_t change = 0;
  std::string name;
  Value value;
};

struct FilterToken {
  uint16_t token = ftEnd;
  uint32_t syntax = 0;
  std::string text;  // operand: a text, or the 4 bytes of a number
};

}  // namespace dirclient

struct DirBuffer {
  size_t size = 0;
  uint32_t operation = 0;
  bool initialized = false;
  size_t used = 0;
  std::vector<dirclient::RequestItem> items;
  bool hasFilter = false;
  std::vector<dirclient::FilterToken> filter;
  dirclient::ReplyData reply;
};

struct DirFilter {
  struct Raw {
    uint16_t token;
    const void* value;
    uint32_t syntax;
  };
  std::vector<Raw> tokens;
};

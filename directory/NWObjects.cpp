#include "directory/NWObjects.h"

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "directory/ClientGuards.h"
#include "directory/ValueText.h"

namespace {

// Buffer sizes of the reads and writes.
constexpr size_t kReadBuf = 4096;
constexpr size_t kTextValueBuf = 60001;
constexpr size_t kListValueBuf = 4097;
constexpr size_t kMaxValueBuf = size_t{1} << 20;  // bound of a value read whole
constexpr size_t kObjectNameBuf = 513;
constexpr size_t kReadAttrNameBuf = 201;
constexpr size_t kWriteAttrNameBuf = 101;
constexpr size_t kWriteManyBuf = 64512;
constexpr size_t kWriteOneBuf = 4096;

/// One read of one attribute: the two buffers and the iteration, in the
/// order the reads need them (the request buffer is freed first).
class AttrRead {
 public:
  AttrRead(TDirContext ctx, const std::string& object, const std::string& attr)
      : ctx_(ctx), object_(object), attr_(attr), reply_(kReadBuf), request_(kReadBuf), iter_(ctx, dsopRead) {
    NWCheck(DirBufInit(ctx, dsopRead, request_.Get()));
    NWCheck(DirBufPutAttrName(ctx, request_.Get(), attr_.text));
  }

  /// Calls onAttr(syntax, valueCount) for each attribute of each batch;
  /// false when the object lacks the attribute (-603).
  template <class OnAttr>
  bool ForEachAttr(OnAttr onAttr) {
    do {
      const TIterHandle before = *iter_.Handle();
      const int32_t rc = DirRead(ctx_, object_.text, infoNamesValues, 0, request_.Get(), iter_.Handle(), reply_.Get());
      if (rc == DERR_NO_SUCH_ATTRIBUTE) return false;
      // A store that cannot be read is said so, not as the empty reply it leaves.
      if (IsStoreFailure(rc)) throw DirError(rc);
      // Other results are not tested: a failed read shows in the reply calls.
      uint32_t count = 0;
      NWCheck(DirReplyAttrCount(ctx_, reply_.Get(), &count));
      for (uint32_t a = 0; a < count; ++a) {
        uint32_t valueCount = 0, syntax = 0;
        NWCheck(DirReplyNextAttr(ctx_, reply_.Get(), attr_.text, sizeof attr_.text, &valueCount, &syntax));
        lastSyntax_ = syntax;
        onAttr(syntax, valueCount);
      }
      // A failed call that leaves the iteration where it was would repeat forever.
      if (rc != 0 && *iter_.Handle() == before && before != -1) break;
    } while (iter_.Open());
    return true;
  }

  /// The next value of the current attribute into buffer. The library
  /// refuses a value larger than the buffer rather than cut it; such a value
  /// (a long stored query) is then read whole into a buffer of its size.
  ValueBuffer NextValue(uint32_t syntax, std::vector<uint8_t>& buffer) {
    std::fill(buffer.begin(), buffer.end(), 0);
    int32_t rc = DirReplyNextValue(ctx_, reply_.Get(), syntax, buffer.data(), buffer.size());
    if (rc == DERR_BUFFER_TOO_SMALL) {
      const uint32_t size = ValueSize(syntax);
      if (size > buffer.size() && size <= kMaxValueBuf) {
        buffer.assign(size, 0);
        rc = DirReplyNextValue(ctx_, reply_.Get(), syntax, buffer.data(), buffer.size());
      }
    }
    NWCheck(rc);
    return ValueBuffer{buffer.data(), buffer.size()};
  }
  uint32_t ValueSize(uint32_t syntax) {
    uint32_t size = 0;
    NWCheck(DirReplyValueSize(ctx_, reply_.Get(), syntax, &size));
    return size;
  }
  uint32_t LastSyntax() const { return lastSyntax_; }

 private:
  TDirContext ctx_;
  NameBuffer<kObjectNameBuf> object_;
  NameBuffer<kReadAttrNameBuf> attr_;
  DirBufGuard reply_;
  DirBufGuard request_;
  IterationGuard iter_;
  uint32_t lastSyntax_ = SYN_UNKNOWN;
};

}  // namespace

// ---- reading values -----------------------------------------------------------

std::string ReadAttrText(TDirContext ctx, const std::string& object, const std::string& attr,
                         const std::string& quote, const std::string& sep) {
  const std::string joiner = quote + sep + quote;
  std::string gathered;
  std::vector<uint8_t> buffer(kTextValueBuf);
  AttrRead read(ctx, object, attr);
  const bool found = read.ForEachAttr([&](uint32_t syntax, uint32_t valueCount) {
    if (valueCount == 0) return;
    // Asked once per attribute; a text is cut at its NUL, not at this size,
    // so a longer later value is not truncated.
    read.ValueSize(syntax);
    for (uint32_t i = 0; i < valueCount; ++i) {
      if (!RenderedInText(syntax)) continue;
      const ValueBuffer value = read.NextValue(syntax, buffer);
      if (!IsTextSyntax(syntax)) {
        gathered = *RenderForText(syntax, value);
      } else if (gathered.empty()) {
        gathered = ValueAsText(value);
      } else {
        gathered += joiner + ValueAsText(value);
      }
    }
  });
  if (!found) gathered.clear();
  if (read.LastSyntax() == SYN_OCTET_STRING) return quote + gathered + quote;
  return quote + TrimControl(gathered) + quote;
}

std::string ReadAttrString(TDirContext ctx, const std::string& object, const std::string& attr) {
  return ReadAttrText(ctx, object, attr, "", "");
}

StringList ReadAttrValues(TDirContext ctx, const std::string& object, const std::string& attr, char sep) {
  StringList values;
  std::vector<uint8_t> buffer(kListValueBuf);
  AttrRead read(ctx, object, attr);
  read.ForEachAttr([&](uint32_t syntax, uint32_t valueCount) {
    for (uint32_t i = 0; i < valueCount; ++i) {
      if (!RenderedInValues(syntax)) continue;
      AddValueEntries(values, syntax, read.NextValue(syntax, buffer), sep);
    }
  });
  return values;
}

// ---- writing values -----------------------------------------------------------

namespace {

/// One modify request: the names, the attribute's syntax and the buffer.
class ModifyRequest {
 public:
  ModifyRequest(TDirContext ctx, const std::string& object, const std::string& attr, size_t size)
      : ctx_(ctx), object_(object), attr_(attr), syntax_(SyntaxOf(ctx, attr_.text)), request_(size) {
    NWCheck(DirBufInit(ctx, dsopModify, request_.Get()));
  }

  void PutChange(uint32_t change) { NWCheck(DirBufPutChange(ctx_, request_.Get(), change, attr_.text)); }

  /// A value record; a value for an integer syntax that is not a number, or
  /// that cannot be staged, raises -8000.
  void PutValue(uint32_t change, const std::string& value) {
    if (!IsIntegerSyntax(syntax_)) {
      // Passed whole: a stored query may be longer than any fixed buffer.
      NWCheck(DirBufPutChangeValue(ctx_, request_.Get(), change, attr_.text, syntax_, value.c_str()));
      return;
    }
    const std::optional<int32_t> number = TextToDirInteger(value);
    if (!number || DirBufPutChangeValue(ctx_, request_.Get(), change, attr_.text, syntax_, &*number) != 0)
      throw DirError(kErrNotANumber);
  }

  /// Sends until the iteration ends; -603 ends it at once. Returns the last result.
  int32_t Send() {
    IterationGuard iter(ctx_, dsopModify);
    int32_t rc = 0;
    do {
      const TIterHandle before = *iter.Handle();
      rc = DirModifyObject(ctx_, object_.text, iter.Handle(), 0, request_.Get());
      if (rc == DERR_NO_SUCH_ATTRIBUTE) return rc;
      if (rc != 0 && *iter.Handle() == before) break;
    } while (iter.Open());
    return rc;
  }

 private:
  static uint32_t SyntaxOf(TDirContext ctx, const char* attr) {
    uint32_t syntax = 0;
    NWCheck(DirGetAttrSyntax(ctx, attr, &syntax));
    return syntax;
  }

  TDirContext ctx_;
  NameBuffer<kObjectNameBuf> object_;
  NameBuffer<kWriteAttrNameBuf> attr_;
  uint32_t syntax_;
  DirBufGuard request_;
};

}  // namespace

int32_t WriteAttrValues(TDirContext ctx, const std::string& object, const std::string& attr,
                        const StringList& values, bool addOnly) {
  ModifyRequest request(ctx, object, attr, kWriteManyBuf);
  if (!addOnly) request.PutChange(chgClearAttr);
  for (size_t i = 0; i < values.Count(); ++i) {
    request.PutChange(chgAddAttr);
    request.PutValue(chgAddValue, values[i]);
  }
  return request.Send();
}

void StoreAttrValues(TDirContext ctx, const std::string& object, const std::string& attr,
                     const StringList& values) {
  NWCheckAllowed(WriteAttrValues(ctx, object, attr, values, false), {0, DERR_NO_SUCH_ATTRIBUTE});
}

int32_t AddAttrValue(TDirContext ctx, const std::string& object, const std::string& attr,
                     const std::string& value, bool addOnly) {
  ModifyRequest request(ctx, object, attr, kWriteOneBuf);
  if (!addOnly) request.PutChange(chgClearAttr);
  request.PutChange(chgAddAttr);
  request.PutValue(chgAddValue, value);
  return request.Send();
}

int32_t RemoveAttrValue(TDirContext ctx, const std::string& object, const std::string& attr,
                        const std::string& value) {
  ModifyRequest request(ctx, object, attr, kWriteOneBuf);
  request.PutValue(chgRemoveValue, value);
  return request.Send();
}

int32_t ProbeObject(TDirContext ctx, const std::string& object) {
  if (!NameBuffer<kObjectNameBuf>::Fits(object)) return kErrNameTooLong;
  const NameBuffer<kObjectNameBuf> name(object);
  DirBufGuard reply(kReadBuf);
  int32_t rc = 0;
  {
    IterationGuard iter(ctx, dsopRead);
    do {
      const TIterHandle before = *iter.Handle();
      rc = DirRead(ctx, name.text, infoNames, 0, nullptr, iter.Handle(), reply.Get());
      if (rc != 0 && *iter.Handle() == before) break;
    } while (iter.Open());
  }
  NWCheck(reply.Free());
  // A store that cannot be read says nothing of whether the object exists.
  if (IsStoreFailure(rc)) throw DirError(rc);
  return rc;
}

// ---- schema -----------------------------------------------------------------------

namespace {

constexpr size_t kSchemaNameBuf = kMaxSchemaName + 1;
constexpr size_t kClassDefBuf = 4096;
constexpr size_t kAttrDefBuf = 64512;
constexpr size_t kContainableBuf = 4096;
constexpr size_t kContainerNameBuf = 513;
constexpr size_t kSearchNameBuf = 515;
constexpr size_t kSearchBuf = 4096;
// The largest request buffer the library takes: a filter of hundreds of
// operands (a group's members named one by one) needs more than 4096 bytes.
constexpr size_t kSearchFilterBuf = 64512;
constexpr size_t kListBuf = 16384;
constexpr size_t kListNameBuf = 513;

/// Runs batch() until the iteration ends. A failure ends the read quietly
/// with what was gathered (the iteration is closed by its guard); only a
/// failure of the store itself is raised, since nothing read can be trusted.
template <class Batch>
void ReadAllQuietly(IterationGuard& iter, Batch batch) {
  try {
    do {
      batch();
    } while (iter.Open());
  } catch (const DirError& e) {
    iter.Close();
    if (IsStoreFailure(e.Code())) throw;
  } catch (const std::exception&) {
    iter.Close();
  }
}

}  // namespace

StringList ReadClassDefs(TDirContext ctx) {
  StringList classes;
  DirBufGuard reply(kClassDefBuf);
  IterationGuard iter(ctx, dsopReadClassDefs);
  ReadAllQuietly(iter, [&] {
    NWCheck(DirReadClassDefs(ctx, infoClassDefs, 1, nullptr, iter.Handle(), reply.Get()));
    uint32_t count = 0;
    NWCheck(DirReplyClassDefCount(ctx, reply.Get(), &count));
    for (uint32_t i = 0; i < count; ++i) {
      char name[kSchemaNameBuf] = {};
      auto def = std::make_unique<tClassObj>();
      NWCheck(DirReplyNextClassDef(ctx, reply.Get(), name, &def->Info));
      def->NotContainer = (def->Info.classFlags & classContainer) == 0;
      def->Auxiliary = (def->Info.classFlags & classAuxiliary) != 0;
      def->Effective = (def->Info.classFlags & classEffective) != 0;
      classes.Add(std::string(name, strnlen(name, sizeof name)), std::move(def));
    }
  });
  return classes;
}

StringList ReadAttrDefs(TDirContext ctx) {
  StringList attrs;
  DirBufGuard reply(kAttrDefBuf);
  IterationGuard iter(ctx, dsopReadAttrDefs);
  ReadAllQuietly(iter, [&] {
    NWCheck(DirReadAttrDefs(ctx, infoDefs, 1, nullptr, iter.Handle(), reply.Get()));
    uint32_t count = 0;
    NWCheck(DirReplyAttrCount(ctx, reply.Get(), &count));
    for (uint32_t i = 0; i < count; ++i) {
      char name[kSchemaNameBuf] = {};
      auto def = std::make_unique<tAttrObj>();
      NWCheck(DirReplyNextAttrDef(ctx, reply.Get(), name, &def->Info));
      attrs.Add(std::string(name, strnlen(name, sizeof name)), std::move(def));
    }
  });
  return attrs;
}

StringList ListContainableClasses(TDirContext ctx, const std::string& container) {
  StringList classes;
  const NameBuffer<kContainerNameBuf> name(container);
  DirBufGuard reply(kContainableBuf);
  IterationGuard iter(ctx, dsopListContainable);
  do {
    const int32_t rc = DirListContainableClasses(ctx, name.text, iter.Handle(), reply.Get());
    if (rc == DERR_ILLEGAL_CONTAINMENT) {
      iter.Close();  // nothing may be created there; do not wait for more
      break;
    }
    NWCheck(rc);
    uint32_t count = 0;
    NWCheck(DirReplyClassNameCount(ctx, reply.Get(), &count));
    for (uint32_t i = 0; i < count; ++i) {
      char className[kContainerNameBuf] = {};
      NWCheck(DirReplyNextClassName(ctx, reply.Get(), className, sizeof className));
      classes.Add(std::string(className, strnlen(className, sizeof className)));
    }
  } while (iter.Open());
  return classes;
}

// ---- search and listing ----------------------------------------------------------

namespace {

/// The search of SearchObjects; complete says whether a failure while the
/// search runs throws (the query run) or ends it with what was found (browsing).
StringList SearchPairs(TDirContext ctx, const std::string& base, PDirFilter filter, int scope,
                       bool complete) {
  // The library takes the filter over once it is in the filter buffer; until
  // then it is ours, so a search refused before that frees it.
  DirFilterGuard ownFilter(filter);
  StringList found;
  const NameBuffer<kSearchNameBuf> baseName(base);
  DirBufGuard reply(kSearchBuf);
  DirBufGuard attrNames(kSearchBuf);
  NWCheck(DirBufInit(ctx, dsopSearch, attrNames.Get()));
  DirBufGuard filterBuf(kSearchFilterBuf);
  NWCheck(DirBufInit(ctx, dsopFilter, filterBuf.Get()));
  NWCheck(DirBufPutFilter(ctx, filterBuf.Get(), filter, nullptr));
  ownFilter.Release();

  IterationGuard iter(ctx, dsopSearch);
  // Every call of the iteration carries the base; the library continues
  // from the handle.
  const auto batch = [&] {
    NWCheck(DirSearch(ctx, baseName.text, static_cast<uint32_t>(scope), 0, filterBuf.Get(), infoNamesValues,
                      0, attrNames.Get(), iter.Handle(), 0, nullptr, reply.Get()));
    uint32_t count = 0;
    NWCheck(DirReplyObjectCount(ctx, reply.Get(), &count));
    for (uint32_t i = 0; i < count; ++i) {
      char name[kSearchNameBuf] = {};
      uint32_t attrCount = 0;
      TDirEntryInfo info{};
      NWCheck(DirReplyNextObject(ctx, reply.Get(), name, sizeof name, &attrCount, &info));
      std::string object(name, strnlen(name, sizeof name));
      // Compared against every line, labels included; the list's index
      // keeps this linear over large results.
      if (found.Contains(object)) continue;
      found.Add("Object Name");
      found.Add(std::move(object));
    }
  };
  if (!complete) {
    ReadAllQuietly(iter, batch);
    return found;
  }
  do {
    batch();  // a failure leaves with the iteration closed by its guard
  } while (iter.Open());
  return found;
}

}  // namespace

StringList SearchObjects(TDirContext ctx, const std::string& base, PDirFilter filter, int scope) {
  return SearchPairs(ctx, base, filter, scope, false);
}

StringList SearchAllObjects(TDirContext ctx, const std::string& base, PDirFilter filter, int scope) {
  return SearchPairs(ctx, base, filter, scope, true);
}

StringList ListSubordinates(TDirContext ctx, const std::string& container, bool withInfo, bool allObjects) {
  StringList lines;
  const NameBuffer<kListNameBuf> name(container);
  DirBufGuard reply(kListBuf);
  IterationGuard iter(ctx, allObjects ? dsopList : dsopSearch);
  do {
    NWCheck(allObjects ? DirList(ctx, name.text, iter.Handle(), reply.Get())
                       : DirListContainers(ctx, name.text, iter.Handle(), reply.Get()));
    uint32_t count = 0;
    NWCheck(DirReplyObjectCount(ctx, reply.Get(), &count));
    for (uint32_t i = 0; i < count; ++i) {
      char sub[kListNameBuf] = {};
      uint32_t attrCount = 0;
      TDirEntryInfo info{};
      NWCheck(DirReplyNextObject(ctx, reply.Get(), sub, sizeof sub, &attrCount, &info));
      std::string line = std::string(sub, strnlen(sub, sizeof sub)) + "." + container;
      if (!withInfo) {
        lines.Add(std::move(line));
        continue;
      }
      auto entry = std::make_unique<hobject>();
      entry->BaseClass = std::string(info.baseClass, strnlen(info.baseClass, sizeof info.baseClass));
      entry->SubordinateCount = info.subordinateCount;
      entry->EntryFlags = info.flags;
      lines.Add(std::move(line), std::move(entry));
    }
  } while (iter.Open());
  lines.Sort();
  return lines;
}

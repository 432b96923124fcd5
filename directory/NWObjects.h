// The directory object unit: attribute values as text, attribute writes,
// schema reads, search and listing.
#pragma once

#include <cstdint>
#include <string>

#include "directory/NWBase.h"
#include "platform/base/StringList.h"

// ---- reading values ----------------------------------------------------------
// Both readers refuse an object name over 512 or an attribute name over 200
// characters (DirError kErrNameTooLong, before any call). A value is taken
// whole, also one larger than the value buffer (60001 bytes for ReadAttrText,
// 4097 for ReadAttrValues): the library refuses to cut a value, and a stored
// query may be that long. A failed DirRead shows through the first reply call,
// which throws DirError with the read's code (-601 for a missing object).

/// All values of attr as one text: text values joined by quote+sep+quote, the
/// whole wrapped in quote and trimmed (octet strings untrimmed); of several
/// values of another syntax only the last one's rendering. Quote+quote when
/// the object lacks attr, also when that shows only in a later batch.
std::string ReadAttrText(TDirContext ctx, const std::string& object, const std::string& attr,
                         const std::string& quote, const std::string& sep);
/// ReadAttrText with empty quote and separator; "" when the attribute is missing.
std::string ReadAttrString(TDirContext ctx, const std::string& object, const std::string& attr);
/// One entry per value in reply order, rendered as AddValueEntries
/// (ValueText.h) lists it; the entries of the earlier batches when the object
/// turns out to lack the attribute (-603), none when that shows at once.
StringList ReadAttrValues(TDirContext ctx, const std::string& object, const std::string& attr, char sep);
/// A directory time (seconds since 1970 UTC) as local date and time text.
std::string NdsTimeToStr(int32_t seconds);
/// A net address (type, bytes) as text: "10.1.2.3", "192.168.0.1:443", ...
std::string FormatNetAddress(uint32_t type, const uint8_t* bytes, int32_t length);

/// Objects attached by ReadAttrValues.
struct TReplica : ListObject {
  std::string ServerName;
  uint32_t ReplicaType = 0, ReplicaNumber = 0, Count = 0;
  uint32_t HintType = 0;
  std::string HintAddress;  // the hint's address bytes
};
struct TNetAddress : ListObject {
  std::string Address;  // bytes up to the first zero byte, at most 255
  uint32_t AddressType = 0;
};
struct TACL2 : ListObject {
  std::string ProtectedAttr;
  std::string Subject;
  uint32_t Privileges = 0;
};

// ---- writing values -----------------------------------------------------------
// The writers ask the attribute's syntax before anything else and refuse an
// object name over 512 or an attribute name over 100 characters (DirError
// kErrNameTooLong) before that. A value text is passed whole, whatever its
// length; the request buffer bounds what one call can carry.
/// Writes values (list order) into attr in one request; replaces all values
/// unless addOnly. A refused write raises nothing: the last modify result
/// (0, -603 when the object lacks attr, else the directory's code) tells.
int32_t WriteAttrValues(TDirContext ctx, const std::string& object, const std::string& attr,
                        const StringList& values, bool addOnly);
/// WriteAttrValues replacing all values, for a caller that tells the user the
/// values are stored: a refused write raises the directory error with the
/// directory's code (-603, the object lacking attr, is no refusal).
void StoreAttrValues(TDirContext ctx, const std::string& object, const std::string& attr,
                     const StringList& values);
/// Adds value to attr (clearing the others unless addOnly). The last modify
/// result: 0, -614 when the value is there already, else the directory's code.
int32_t AddAttrValue(TDirContext ctx, const std::string& object, const std::string& attr,
                     const std::string& value, bool addOnly);
/// The last modify result: 0, -603 when the object lacks attr, else the directory's code.
int32_t RemoveAttrValue(TDirContext ctx, const std::string& object, const std::string& attr,
                        const std::string& value);
/// 0 when the object exists, else the directory's code; a failure of the
/// store itself (IsStoreFailure) raises the directory error instead.
int32_t ProbeObject(TDirContext ctx, const std::string& object);

// ---- schema -----------------------------------------------------------------------
struct tClassObj : ListObject {
  TDirClassDefInfo Info{};
  int32_t IconIndex = 0;
  bool NotContainer = false;
  bool Auxiliary = false;
  bool Effective = false;
};
struct tAttrObj : ListObject {
  TDirAttrDefInfo Info{};
};
/// Class names with their tClassObj, in the directory's order.
StringList ReadClassDefs(TDirContext ctx);
/// Attribute names with their tAttrObj, in the directory's order.
StringList ReadAttrDefs(TDirContext ctx);
/// Classes that may be created below container; empty for -611.
StringList ListContainableClasses(TDirContext ctx, const std::string& container);

// ---- search and listing ----------------------------------------------------------
/// One listed entry, attached by ListSubordinates.
struct hobject : ListObject {
  std::string BaseClass;
  uint32_t SubordinateCount = 0;
  bool Flag = false;
  uint32_t EntryFlags = 0;
};
/// Pairs "Object Name", name, in the order found; a name equal to any line
/// before it (without regard to case) is not listed again. Failures during
/// the search end it quietly with the pairs found so far; a failure while the
/// request is prepared (buffers, a filter the library refuses, a base over 514
/// characters) throws DirError. filter ends with ftEnd and is used up by the
/// call: the library takes it with the request, and a search that fails
/// before that frees it, so the caller never frees it.
StringList SearchObjects(TDirContext ctx, const std::string& base, PDirFilter filter, int scope);
/// SearchObjects for a caller that acts on the whole result (the query run):
/// a failure while the search runs (a base that does not exist, a filter the
/// directory refuses, a failing batch) throws DirError instead of giving a
/// partial list.
StringList SearchAllObjects(TDirContext ctx, const std::string& base, PDirFilter filter, int scope);
/// Lines subordinate + "." + container, sorted; with withInfo an hobject each.
StringList ListSubordinates(TDirContext ctx, const std::string& container, bool withInfo, bool allObjects);

/*
 * Turns one value record, as DirReplyNextValue fills a ValueBuffer, into text. RenderForText gives
 * the single string that ReadAttrText joins. AddValueEntries gives the entries that ReadAttrValues
 * lists, some carrying a TReplica, TNetAddress or TACL2 object. Records are copied out with memcpy
 * (RecordOf), and every pointer found in a record goes through RoomFrom, so texts and bytes stop
 * at the buffer's end.
 */
#include "directory/ValueText.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "directory/NWObjects.h"
#include "platform/client/DirClient.h"
#include "platform/os/LocaleFormats.h"
#include "platform/os/TimeZone.h"

// Built during static initialization, so a change to the system's formats while the program runs
// is not seen.
std::string DateTimeFmt = SystemDateTimeFormats().shortDate + " " + SystemDateTimeFormats().longTime;

namespace {

// Bounds object names inside back link, typed name and hold values: a 600-character name in the
// buffer comes out as its first 513.
constexpr size_t kMaxValueName = 513;      // object names inside values
constexpr size_t kMaxNetAddressChars = 255;
const char* const kTooComplexText = "Too Complex";
const char* const kTooComplexValues = "too complex";

// Copies T from the buffer's start; a buffer shorter than T leaves every field zero and every
// pointer null, which TextAt and BytesAt turn into empty strings.
template <class T>
T RecordOf(const ValueBuffer& v) {
  T rec{};
  if (v.size >= sizeof(T)) std::memcpy(&rec, v.data, sizeof(T));
  return rec;
}

/// Bytes left in the buffer from p on, or 0 when p does not point into it.
size_t RoomFrom(const ValueBuffer& v, const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  const auto begin = reinterpret_cast<uintptr_t>(v.data);
  // Compared as integers, so a pointer into other memory is rejected without comparing unrelated
  // pointers; for a 100-byte buffer and p at offset 90 the room is 10.
  if (p == nullptr || at < begin || at >= begin + v.size) return 0;
  return begin + v.size - at;
}

// Stops at the first NUL, at the buffer's end or after maxChars, whichever comes first; a text
// with no NUL in reach is cut there.
std::string TextAt(const ValueBuffer& v, const char* p, size_t maxChars = SIZE_MAX) {
  const size_t room = std::min(RoomFrom(v, p), maxChars);
  return room == 0 ? std::string() : std::string(p, strnlen(p, room));
}

// Unlike TextAt, zero bytes are kept; the copy stops only at length or at the buffer's end.
std::string BytesAt(const ValueBuffer& v, const uint8_t* p, uint32_t length) {
  const size_t n = std::min<size_t>(RoomFrom(v, p), length);
  return n == 0 ? std::string() : std::string(reinterpret_cast<const char*>(p), n);
}

std::string Signed(uint32_t n) { return std::to_string(static_cast<int32_t>(n)); }

std::string NetAddressText(const ValueBuffer& v, const TNetAddressRec& rec) {
  const std::string bytes = BytesAt(v, rec.address, rec.addressLength);
  return FormatNetAddress(rec.addressType, reinterpret_cast<const uint8_t*>(bytes.data()),
                          static_cast<int32_t>(bytes.size()));
}

std::string Hex2(uint8_t b) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

void AddCIList(StringList& list, const ValueBuffer& v) {
  // Nodes lie in the buffer; the step bound also stops a looping list.
  const auto* node = reinterpret_cast<const TCIListNode*>(v.data);
  // With v.size 64 and 16-byte nodes, at most 4 nodes are read, whatever the next pointers say.
  for (size_t steps = v.size / sizeof(TCIListNode); node != nullptr && steps > 0; --steps) {
    // Each node must lie wholly in the buffer before it is copied out; a null or foreign next
    // pointer gives room 0 and ends the walk.
    if (RoomFrom(v, node) < sizeof(TCIListNode)) break;
    TCIListNode rec;
    std::memcpy(&rec, node, sizeof rec);
    list.Add(TextAt(v, rec.text));
    node = rec.next;
  }
  // The texts are always followed by an empty entry with number 1, also when the list has no node.
  list.AddNumber("", 1);
}

std::unique_ptr<TReplica> ReplicaOf(const ValueBuffer& v) {
  const auto rec = RecordOf<TReplicaPointer>(v);
  auto replica = std::make_unique<TReplica>();
  replica->ServerName = TextAt(v, rec.serverName);
  replica->ReplicaType = rec.replicaType;
  replica->ReplicaNumber = rec.replicaNumber;
  replica->Count = rec.count;
  replica->HintType = rec.replicaAddressHint.addressType;
  replica->HintAddress = BytesAt(v, rec.replicaAddressHint.address, rec.replicaAddressHint.addressLength);
  return replica;
}

std::unique_ptr<TNetAddress> NetAddressOf(const ValueBuffer& v) {
  const auto rec = RecordOf<TNetAddressRec>(v);
  auto address = std::make_unique<TNetAddress>();
  const std::string bytes = BytesAt(v, rec.address, std::min<uint32_t>(rec.addressLength, kMaxNetAddressChars));
  // The length is capped at 255 first, then cut at the first zero byte: a 300-byte address gives
  // at most 255 characters, fewer if a zero comes earlier.
  address->Address = bytes.substr(0, bytes.find('\0'));
  address->AddressType = rec.addressType;
  return address;
}

std::unique_ptr<TACL2> AclOf(const ValueBuffer& v) {
  const auto rec = RecordOf<TObjectACL>(v);
  auto acl = std::make_unique<TACL2>();
  acl->ProtectedAttr = TextAt(v, rec.protectedAttrName);
  acl->Subject = TextAt(v, rec.subjectName);
  acl->Privileges = rec.privileges;
  return acl;
}

}  // namespace

bool IsTextSyntax(uint32_t syntax) {
  switch (syntax) {
    case SYN_DIST_NAME: case SYN_CE_STRING: case SYN_CI_STRING: case SYN_PR_STRING:
    case SYN_NU_STRING: case SYN_TEL_NUMBER: case SYN_CLASS_NAME:
      return true;
    default:
      return false;
  }
}

bool RenderedInText(uint32_t syntax) { return syntax <= SYN_INTERVAL && syntax != SYN_REPLICA_POINTER; }
bool RenderedInValues(uint32_t syntax) { return syntax <= SYN_INTERVAL; }

std::string ValueAsText(const ValueBuffer& v) {
  return std::string(reinterpret_cast<const char*>(v.data), strnlen(reinterpret_cast<const char*>(v.data), v.size));
}

std::optional<std::string> RenderForText(uint32_t syntax, const ValueBuffer& v) {
  switch (syntax) {
    case SYN_BOOLEAN:
      // Any non-zero first byte is TRUE; an empty buffer reads as FALSE.
      return v.size > 0 && v.data[0] != 0 ? "TRUE" : "FALSE";
    case SYN_INTEGER: case SYN_COUNTER: case SYN_INTERVAL: case SYN_TIME:
      return std::to_string(RecordOf<int32_t>(v));
    case SYN_OCTET_STRING: {
      const auto rec = RecordOf<TOctetString>(v);
      return BytesAt(v, rec.data, rec.length);
    }
    case SYN_FAX_NUMBER:
      return TextAt(v, RecordOf<TFaxNumber>(v).telephoneNumber);
    case SYN_NET_ADDRESS:
      return NetAddressText(v, RecordOf<TNetAddressRec>(v));
    case SYN_PATH: {
      const auto rec = RecordOf<TPathRec>(v);
      return TrimControl(TextAt(v, rec.volumeName)) + ";" + TrimControl(TextAt(v, rec.path));
    }
    case SYN_BACK_LINK: {
      const auto rec = RecordOf<TBackLink>(v);
      return TextAt(v, rec.objectName, kMaxValueName) + ";" + Signed(rec.remoteID);
    }
    case SYN_TYPED_NAME: {
      const auto rec = RecordOf<TTypedName>(v);
      return TextAt(v, rec.objectName, kMaxValueName) + ";" + std::to_string(rec.level) + ";" +
             std::to_string(rec.interval);
    }
    case SYN_HOLD: {
      const auto rec = RecordOf<THold>(v);
      return TrimControl(TextAt(v, rec.objectName, kMaxValueName)) + ";" + Signed(rec.amount);
    }
    case SYN_EMAIL_ADDRESS: case SYN_CI_LIST: case SYN_OBJECT_ACL: case SYN_UNKNOWN:
    case SYN_OCTET_LIST: case SYN_PO_ADDRESS: case SYN_TIMESTAMP: case SYN_STREAM:
      return kTooComplexText;
    default:
      // Syntaxes with no case that are not text, such as replica pointers, give nullopt.
      if (IsTextSyntax(syntax)) return ValueAsText(v);
      return std::nullopt;
  }
}

void AddValueEntries(StringList& list, uint32_t syntax, const ValueBuffer& v, char sep) {
  const std::string joiner(1, sep);
  switch (syntax) {
    case SYN_BOOLEAN: case SYN_INTEGER: case SYN_COUNTER: case SYN_INTERVAL: case SYN_FAX_NUMBER:
      // RenderForText has a case returning text for each of these five syntaxes, so the optional
      // always holds a value here.
      list.Add(*RenderForText(syntax, v));
      return;
    case SYN_TIME:
      // Unlike RenderForText, a time is listed as local date and time, not as seconds.
      list.Add(NdsTimeToStr(RecordOf<int32_t>(v)));
      return;
    case SYN_NET_ADDRESS:
      list.Add("", NetAddressOf(v));
      return;
    case SYN_EMAIL_ADDRESS: {
      const auto rec = RecordOf<TEmailAddress>(v);
      list.Add(Signed(rec.type) + joiner + TextAt(v, rec.address));
      return;
    }
    case SYN_PATH: {
      const auto rec = RecordOf<TPathRec>(v);
      list.Add(TrimControl(TextAt(v, rec.volumeName)) + joiner + TrimControl(TextAt(v, rec.path)));
      return;
    }
    case SYN_CI_LIST:
      AddCIList(list, v);
      return;
    case SYN_REPLICA_POINTER: {
      auto replica = ReplicaOf(v);
      // The name is copied before the call: read within the same call as std::move(replica), it
      // could be evaluated after the pointer was moved into the parameter, since argument order is
      // unspecified.
      std::string server = replica->ServerName;
      list.Add(std::move(server), std::move(replica));
      return;
    }
    case SYN_OBJECT_ACL: {
      auto acl = AclOf(v);
      std::string attr = acl->ProtectedAttr;
      list.Add(std::move(attr), std::move(acl));
      return;
    }
    case SYN_BACK_LINK: {
      const auto rec = RecordOf<TBackLink>(v);
      // Back links and holds keep their number as the entry's number, not in its text.
      list.AddNumber(TextAt(v, rec.objectName, kMaxValueName), static_cast<int32_t>(rec.remoteID));
      return;
    }
    case SYN_TYPED_NAME: {
      const auto rec = RecordOf<TTypedName>(v);
      list.Add(TextAt(v, rec.objectName, kMaxValueName) + joiner + std::to_string(rec.level) + joiner +
               std::to_string(rec.interval));
      return;
    }
    case SYN_HOLD: {
      const auto rec = RecordOf<THold>(v);
      list.AddNumber(TrimControl(TextAt(v, rec.objectName, kMaxValueName)), static_cast<int32_t>(rec.amount));
      return;
    }
    case SYN_OCTET_STRING: case SYN_UNKNOWN: case SYN_OCTET_LIST: case SYN_PO_ADDRESS:
    case SYN_TIMESTAMP: case SYN_STREAM:
      // Octet strings are listed as too complex here, though RenderForText shows their bytes.
      list.Add(kTooComplexValues);
      return;
    default:
      if (IsTextSyntax(syntax)) list.Add(ValueAsText(v));
      return;
  }
}

// The bias is subtracted in seconds before formatting as UTC: with TimeZoneBiasMinutes() at -60,
// seconds 0 become 3600, shown as 01:00 on 1 January 1970.
std::string NdsTimeToStr(int32_t seconds) {
  // The bias in force now serves every time stamp, whatever its date.
  const std::time_t local = static_cast<std::time_t>(seconds) - static_cast<std::time_t>(TimeZoneBiasMinutes()) * 60;
  std::tm parts{};
  if (gmtime_r(&local, &parts) == nullptr) return std::string();
  char text[256];  // a locale's formats may spell out names
  // strftime returns 0 when the result does not fit in 256 bytes, which gives an empty text.
  const size_t n = std::strftime(text, sizeof text, WithDateSeparator(DateTimeFmt).c_str(), &parts);
  return std::string(text, n);
}

std::string FormatNetAddress(uint32_t type, const uint8_t* bytes, int32_t length) {
  std::string text;
  // Past this check n is at least 1, so the IP case's pop_back always has a trailing dot to
  // remove.
  if (length <= 0 || bytes == nullptr) return text;
  const auto n = static_cast<size_t>(length);
  switch (type) {
    case 0:  // IPX: network, node and socket
      // Twelve bytes 01..0C give "01020304 05060708090A:0B0C"; other lengths get the same marks
      // after the 4th and 10th byte only.
      for (size_t i = 1; i <= n; ++i) {
        text += Hex2(bytes[i - 1]);
        if (i == 4) text += ' ';
        if (i == 10) text += ':';
      }
      return text;
    case 1:  // IP
      for (size_t i = 0; i < n; ++i) text += std::to_string(bytes[i]) + ".";
      text.pop_back();
      return text;
    case 8:  // UDP
    case 9: {  // TCP: port first, then the IP bytes
      for (size_t i = 2; i < n; ++i) text += std::to_string(bytes[i]) + ".";
      if (!text.empty()) text.pop_back();
      const unsigned port = bytes[0] * 256u + (n > 1 ? bytes[1] : 0u);
      return text + ":" + std::to_string(port);
    }
    case 13:  // URL, two bytes per character
      // Only the first byte of each pair is taken.
      for (size_t i = 0; i < n; i += 2) text += static_cast<char>(bytes[i]);
      return text;
    default:
      for (size_t i = 0; i < n; ++i) text += Hex2(bytes[i]);
      return text;
  }
}


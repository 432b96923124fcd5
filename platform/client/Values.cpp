/*
 * Converts directory attribute values between three forms: a text form with '#'-separated fields,
 * '$'-separated lists and hex for bytes; a stored blob of counted numbers and texts; and the fixed
 * records that callers pass in their own buffers. Every form goes through Value, whose nums and
 * texts hold the fields in a fixed order per syntax, and ValueFromText, ValueFromRecord and
 * DecodeValue must each produce the same order. Records are laid out by Lay through an Arena in
 * two passes: RecordSize measures with no buffer, then WriteRecord writes into one of at least
 * that size. KeysOf turns a value into a normalised key, which SameValue compares.
 */
#include "platform/client/Values.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "platform/client/DirClient.h"
#include "platform/client/Schema.h"

namespace dirclient {

namespace {

// Always returns at least one field: "" gives one empty field, and "a$$b" gives "a", "", "b".
std::vector<std::string> SplitAll(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// Splits off n fields from the left; the rest is the last field.
bool SplitLeft(const std::string& s, size_t n, std::vector<std::string>& out) {
  out.clear();
  size_t pos = 0;
  for (size_t k = 0; k < n; ++k) {
    // With n=1, "1#a#b" gives "1" and "a#b"; fewer than n '#' fails, so callers know every slot of
    // out exists.
    size_t h = s.find('#', pos);
    if (h == std::string::npos) return false;
    out.push_back(s.substr(pos, h - pos));
    pos = h + 1;
  }
  out.push_back(s.substr(pos));
  return true;
}

// Splits off n fields from the right; the rest is the first field.
bool SplitRight(const std::string& s, size_t n, std::vector<std::string>& out) {
  // Slots fill from the right, so only the first field may hold '#': with n=2, "srv#x#3#FF" gives
  // "srv#x", "3", "FF".
  out.assign(n + 1, "");
  size_t end = s.size();
  for (size_t k = 0; k < n; ++k) {
    // end - 1 at end 0 would wrap to npos, which rfind reads as the whole string, so an exhausted
    // string must fail here.
    size_t h = end == 0 ? std::string::npos : s.rfind('#', end - 1);
    if (h == std::string::npos) return false;
    out[n - k] = s.substr(h + 1, end - h - 1);
    end = h;
  }
  out[0] = s.substr(0, end);
  return true;
}

// Accepts one optional sign and decimal digits only: no spaces, no empty digits ("-" fails), and
// the result must lie in [lo, hi].
bool ParseInt(const std::string& s, int64_t lo, int64_t hi, int64_t& out) {
  if (s.empty()) return false;
  size_t i = 0;
  bool neg = false;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Capping at 2^40 keeps v * 10 far from int64 overflow on long inputs while staying above
    // every range used here (the widest is the uint32 maximum).
    if (v > (int64_t{1} << 40)) return false;
  }
  v = neg ? -v : v;
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kU32Max = std::numeric_limits<uint32_t>::max();

// Parses f[from, to) into nums, appending; callers pass a range the preceding split has proved
// present.
bool Ints(const std::vector<std::string>& f, size_t from, size_t to, std::vector<int64_t>& nums, int64_t lo,
          int64_t hi) {
  for (size_t k = from; k < to; ++k) {
    int64_t v;
    if (!ParseInt(f[k], lo, hi, v)) return false;
    nums.push_back(v);
  }
  return true;
}

// Places records and their data into a caller's buffer, or only measures.
class Arena {
 public:
  // A null base only measures: Take still advances, but Text, Bytes and Put write nothing and hand
  // back null pointers.
  Arena(char* base, size_t size) : base_(base), size_(size) {}
  // Offset of n fresh bytes aligned to align; false when they do not fit.
  bool Take(size_t n, size_t align, size_t& at) {
    // Rounds the fill point up to align: used_ 5 with align 4 gives start 8.
    size_t start = (used_ + align - 1) / align * align;
    // Checking n against size_ - start rather than start + n against size_ cannot overflow, even
    // with the unbounded size of a measuring pass.
    if (start > size_ || n > size_ - start) return false;
    at = start;
    used_ = start + n;
    return true;
  }
  // Reserves the string plus its terminating NUL, so a reader of the record always finds a C
  // string.
  bool Text(const std::string& s, char*& ptr) {
    size_t at;
    if (!Take(s.size() + 1, 1, at)) return false;
    ptr = base_ ? base_ + at : nullptr;
    if (base_) {
      std::memcpy(ptr, s.data(), s.size());
      ptr[s.size()] = 0;
    }
    return true;
  }
  bool Bytes(const std::string& s, uint8_t*& ptr) {
    char* p;
    if (!Text(s, p)) return false;  // a NUL after bytes does no harm
    ptr = reinterpret_cast<uint8_t*>(p);
    return true;
  }
  template <class T>
  bool Put(const T& rec, size_t at) {
    if (base_) std::memcpy(base_ + at, &rec, sizeof(T));
    return true;
  }
  size_t Used() const { return used_; }
  char* Base() const { return base_; }

 private:
  char* base_;
  size_t size_;
  size_t used_ = 0;
};

// A field past the end reads as empty (and N as 0), so a short Value still lays out, with empty or
// zero fields.
const std::string& T(const Value& v, size_t i) {
  static const std::string empty;
  return i < v.texts.size() ? v.texts[i] : empty;
}
int64_t N(const Value& v, size_t i) { return i < v.nums.size() ? v.nums[i] : 0; }
// Keeps the low 32 bits of the number.
uint32_t U(const Value& v, size_t i) { return static_cast<uint32_t>(N(v, i)); }

template <class R>
bool PlaceRecord(Arena& a, size_t& at) {
  return a.Take(sizeof(R), alignof(R), at);
}

// Each case reserves its record, lays the strings it points to, and only then copies the finished
// record into place with Put; false means an unknown syntax or no room.
bool Lay(const Value& v, Arena& a) {
  size_t at = 0;
  switch (v.syntax) {
    case SYN_DIST_NAME: case SYN_CE_STRING: case SYN_CI_STRING: case SYN_PR_STRING:
    case SYN_NU_STRING: case SYN_TEL_NUMBER: case SYN_CLASS_NAME: {
      char* p;
      // Text syntaxes have no record: the value is the NUL-terminated string itself.
      return a.Text(T(v, 0), p);
    }
    case SYN_BOOLEAN: {
      if (!a.Take(1, 1, at)) return false;
      uint8_t b = N(v, 0) ? 1 : 0;
      return a.Put(b, at);
    }
    case SYN_INTEGER: case SYN_COUNTER: case SYN_INTERVAL: case SYN_TIME: {
      // Four bytes aligned to four; SYN_TIME keeps the bit pattern of an unsigned count (see
      // ValueFromText).
      if (!a.Take(4, 4, at)) return false;
      int32_t n = static_cast<int32_t>(N(v, 0));
      return a.Put(n, at);
    }
    case SYN_UNKNOWN: case SYN_OCTET_STRING: case SYN_STREAM: {
      // TOctetString, TStreamRec and TUnknownValue share one layout.
      TOctetString r{};
      if (!PlaceRecord<TOctetString>(a, at)) return false;
      r.length = static_cast<uint32_t>(T(v, 0).size());
      return a.Bytes(T(v, 0), r.data) && a.Put(r, at);
    }
    case SYN_CI_LIST: {
      // All node slots are reserved first so the nodes sit together, then each node's text
      // follows; an empty list is still one node with null text and next.
      std::vector<size_t> nodes(v.texts.size());
      if (v.texts.empty()) {
        TCIListNode r{nullptr, nullptr};
        return PlaceRecord<TCIListNode>(a, at) && a.Put(r, at);
      }
      for (auto& n : nodes)
        if (!PlaceRecord<TCIListNode>(a, n)) return false;
      for (size_t k = 0; k < nodes.size(); ++k) {
        TCIListNode r{};
        if (!a.Text(v.texts[k], r.text)) return false;
        // next points at the following node's slot inside the caller's buffer; while only
        // measuring there is no base, so it stays null.
        r.next = a.Base() && k + 1 < nodes.size() ? reinterpret_cast<TCIListNode*>(a.Base() + nodes[k + 1]) : nullptr;
        a.Put(r, nodes[k]);
      }
      return true;
    }
    case SYN_OCTET_LIST: {
      if (v.texts.empty()) {
        TOctetListNode r{nullptr, 0, nullptr};
        return PlaceRecord<TOctetListNode>(a, at) && a.Put(r, at);
      }
      std::vector<size_t> nodes(v.texts.size());
      for (auto& n : nodes)
        if (!PlaceRecord<TOctetListNode>(a, n)) return false;
      for (size_t k = 0; k < nodes.size(); ++k) {
        TOctetListNode r{};
        r.length = static_cast<uint32_t>(v.texts[k].size());
        if (!a.Bytes(v.texts[k], r.data)) return false;
        r.next = a.Base() && k + 1 < nodes.size() ? reinterpret_cast<TOctetListNode*>(a.Base() + nodes[k + 1]) : nullptr;
        a.Put(r, nodes[k]);
      }
      return true;
    }
    case SYN_FAX_NUMBER: {
      TFaxNumber r{};
      if (!PlaceRecord<TFaxNumber>(a, at)) return false;
      // parameterBits comes from nums[0] and the parameter bytes from texts[1]; ValueFromRecord
      // reads back (bits + 7) / 8 bytes.
      r.parameterBits = U(v, 0);
      return a.Text(T(v, 0), r.telephoneNumber) && a.Bytes(T(v, 1), r.parameters) && a.Put(r, at);
    }
    case SYN_NET_ADDRESS: {
      TNetAddressRec r{};
      if (!PlaceRecord<TNetAddressRec>(a, at)) return false;
      r.addressType = U(v, 0);
      r.addressLength = static_cast<uint32_t>(T(v, 0).size());
      return a.Bytes(T(v, 0), r.address) && a.Put(r, at);
    }
    case SYN_EMAIL_ADDRESS: {
      TEmailAddress r{};
      if (!PlaceRecord<TEmailAddress>(a, at)) return false;
      r.type = U(v, 0);
      return a.Text(T(v, 0), r.address) && a.Put(r, at);
    }
    case SYN_PATH: {
      TPathRec r{};
      if (!PlaceRecord<TPathRec>(a, at)) return false;
      r.nameSpaceType = U(v, 0);
      return a.Text(T(v, 0), r.volumeName) && a.Text(T(v, 1), r.path) && a.Put(r, at);
    }
    case SYN_REPLICA_POINTER: {
      TReplicaPointer r{};
      if (!PlaceRecord<TReplicaPointer>(a, at)) return false;
      r.replicaType = U(v, 0);
      r.replicaNumber = U(v, 1);
      r.count = U(v, 2);
      r.replicaAddressHint.addressType = U(v, 3);
      // The hint's length is that of texts[1], its bytes decoded from hex by ValueFromText.
      r.replicaAddressHint.addressLength = static_cast<uint32_t>(T(v, 1).size());
      return a.Text(T(v, 0), r.serverName) && a.Bytes(T(v, 1), r.replicaAddressHint.address) && a.Put(r, at);
    }
    case SYN_OBJECT_ACL: {
      TObjectACL r{};
      if (!PlaceRecord<TObjectACL>(a, at)) return false;
      r.privileges = U(v, 0);
      // texts[0] is the subject and texts[1] the protected attribute; laying the attribute first
      // changes only where the strings fall in the buffer.
      return a.Text(T(v, 1), r.protectedAttrName) && a.Text(T(v, 0), r.subjectName) && a.Put(r, at);
    }
    case SYN_PO_ADDRESS: {
      TPostalAddress r{};
      if (!PlaceRecord<TPostalAddress>(a, at)) return false;
      // Always six line pointers; lines the value lacks are laid as empty strings.
      for (size_t k = 0; k < 6; ++k)
        if (!a.Text(T(v, k), r.line[k])) return false;
      return a.Put(r, at);
    }
    case SYN_TIMESTAMP: {
      // Has no strings; replica number and event are cut to 16 bits.
      TTimeStamp r{U(v, 0), static_cast<uint16_t>(N(v, 1)), static_cast<uint16_t>(N(v, 2))};
      return PlaceRecord<TTimeStamp>(a, at) && a.Put(r, at);
    }
    case SYN_BACK_LINK: {
      TBackLink r{};
      if (!PlaceRecord<TBackLink>(a, at)) return false;
      r.remoteID = U(v, 0);
      return a.Text(T(v, 0), r.objectName) && a.Put(r, at);
    }
    case SYN_TYPED_NAME: {
      TTypedName r{};
      if (!PlaceRecord<TTypedName>(a, at)) return false;
      r.level = U(v, 0);
      r.interval = U(v, 1);
      return a.Text(T(v, 0), r.objectName) && a.Put(r, at);
    }
    case SYN_HOLD: {
      THold r{};
      if (!PlaceRecord<THold>(a, at)) return false;
      r.amount = U(v, 0);
      return a.Text(T(v, 0), r.objectName) && a.Put(r, at);
    }
    default:
      return false;
  }
}

}  // namespace

// Syntaxes whose texts[0] names an object that a reference id (Value::ref) can stand for; -1 for
// the others. EncodeValue and KeysOf use it.
int RefSlot(uint32_t syntax) {
  switch (syntax) {
    case SYN_DIST_NAME: case SYN_PATH: case SYN_REPLICA_POINTER: case SYN_OBJECT_ACL:
    case SYN_BACK_LINK: case SYN_TYPED_NAME: case SYN_HOLD:
      return 0;
    default:
      return -1;
  }
}

bool IsTextSyntax(uint32_t s) {
  return s == SYN_DIST_NAME || s == SYN_CE_STRING || s == SYN_CI_STRING || s == SYN_PR_STRING ||
         s == SYN_NU_STRING || s == SYN_TEL_NUMBER || s == SYN_CLASS_NAME;
}

bool IsNumberSyntax(uint32_t s) {
  return s == SYN_BOOLEAN || s == SYN_INTEGER || s == SYN_COUNTER || s == SYN_INTERVAL || s == SYN_TIME ||
         s == SYN_TIMESTAMP;
}

// Two uppercase digits a byte; FromHex reads them back.
std::string ToHex(const std::string& bytes) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Accepts either case; an odd length or any other character fails, and "" decodes to no bytes.
bool FromHex(const std::string& hex, std::string& out) {
  out.clear();
  if (hex.size() % 2) return false;
  auto nib = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < hex.size(); i += 2) {
    int h = nib(hex[i]), l = nib(hex[i + 1]);
    if (h < 0 || l < 0) return false;
    out += static_cast<char>(h * 16 + l);
  }
  return true;
}

// True for a leading space, ':' or '<', a trailing space, or any control or non-ASCII byte; an
// empty text never needs it.
bool NeedsBase64(const std::string& t) {
  if (t.empty()) return false;
  if (t[0] == ' ' || t[0] == ':' || t[0] == '<' || t.back() == ' ') return true;
  for (unsigned char c : t)
    if (c < 32 || c >= 127) return true;
  return false;
}

// Returns "" on success, else a message; out is reset first, so its fields always follow the
// syntax's order from ValueFromRecord and ShapeOf.
std::string ValueFromText(uint32_t syntax, const std::string& text, Value& out) {
  out = Value{};
  out.syntax = syntax;
  std::vector<std::string> f;
  const std::string bad = "not a value of syntax " + std::to_string(syntax) + ": \"" + text + "\"";
  switch (syntax) {
    case SYN_UNKNOWN: case SYN_OCTET_STRING: case SYN_STREAM:
      out.texts = {text};
      return "";
    case SYN_DIST_NAME:
      // An object name must not be empty; past that it is checked like any text.
      if (text.empty()) return "empty object name";
      [[fallthrough]];
    case SYN_CE_STRING: case SYN_CI_STRING: case SYN_PR_STRING: case SYN_NU_STRING:
    case SYN_TEL_NUMBER: case SYN_CLASS_NAME:
      if (text.find('\0') != std::string::npos) return "a text value holds a zero byte";
      out.texts = {text};
      return "";
    case SYN_CI_LIST:
      // Unlike SYN_OCTET_LIST below, an empty text stays one empty item.
      out.texts = SplitAll(text, '$');
      return "";
    case SYN_BOOLEAN: {
      std::string l = Lower(text);
      if (l != "true" && l != "false") return "a Boolean is TRUE or FALSE, not \"" + text + "\"";
      // Case does not matter: "True" and "FALSE" are accepted.
      out.nums = {l == "true" ? 1 : 0};
      return "";
    }
    case SYN_INTEGER: case SYN_COUNTER: case SYN_INTERVAL: {
      int64_t n;
      if (!ParseInt(text, kI32Min, kI32Max, n)) return "not a 32-bit integer: \"" + text + "\"";
      out.nums = {n};
      return "";
    }
    case SYN_TIME: {
      int64_t n;
      // Takes a negative 32-bit number or one up to the unsigned maximum and keeps the 32-bit
      // pattern: "4294967295" and "-1" both store -1, which ValueToText prints as 4294967295.
      if (!ParseInt(text, kI32Min, kU32Max, n)) return "not a time in seconds: \"" + text + "\"";
      out.nums = {static_cast<int32_t>(static_cast<uint32_t>(n))};
      return "";
    }
    case SYN_FAX_NUMBER: {
      // A bare telephone number has no bits and no parameters; otherwise "number#bits#hex", where
      // the number may itself hold '#', as in "555#8#FF".
      if (text.find('#') == std::string::npos) {
        out.texts = {text, ""};
        out.nums = {0};
        return "";
      }
      std::string params;
      if (!SplitRight(text, 2, f) || !Ints(f, 1, 2, out.nums, 0, kU32Max) || !FromHex(f[2], params)) return bad;
      out.texts = {f[0], params};
      return "";
    }
    case SYN_NET_ADDRESS: {
      std::string bytes;
      // "type#hex", with the address bytes in hex.
      if (!SplitLeft(text, 1, f) || !Ints(f, 0, 1, out.nums, 0, kU32Max) || !FromHex(f[1], bytes)) return bad;
      out.texts = {bytes};
      return "";
    }
    case SYN_OCTET_LIST:
      for (const auto& item : SplitAll(text, '$')) {
        std::string bytes;
        if (!FromHex(item, bytes)) return bad;
        out.texts.push_back(bytes);
      }
      // SplitAll of "" yields one empty item, decoded to no bytes; clearing makes an empty text an
      // empty list.
      if (text.empty()) out.texts.clear();
      return "";
    case SYN_EMAIL_ADDRESS:
      // "type#address"; the address may hold '#'.
      if (!SplitLeft(text, 1, f) || !Ints(f, 0, 1, out.nums, 0, kU32Max)) return bad;
      out.texts = {f[1]};
      return "";
    case SYN_PATH:
      // "namespace#volume#path"; the volume is required and the path may hold '#'.
      if (!SplitLeft(text, 2, f) || !Ints(f, 0, 1, out.nums, 0, kU32Max) || f[1].empty()) return bad;
      out.texts = {f[1], f[2]};
      return "";
    case SYN_REPLICA_POINTER: {
      std::string hint;
      // "server#type#number#count#addresstype#hex", with a non-empty server that may hold '#'.
      if (!SplitRight(text, 5, f) || f[0].empty() || !Ints(f, 1, 5, out.nums, 0, kU32Max) || !FromHex(f[5], hint))
        return bad;
      out.texts = {f[0], hint};
      return "";
    }
    case SYN_OBJECT_ACL: {
      std::vector<std::string> l, r;
      // "privileges#subject#attribute": the first split takes the privileges, the second the
      // attribute from the right, so only the subject may hold '#'.
      if (!SplitLeft(text, 1, l) || !SplitRight(l[1], 1, r) || r[0].empty() || !Ints(l, 0, 1, out.nums, 0, kU32Max))
        return bad;
      out.texts = {r[0], r[1]};
      return "";
    }
    case SYN_PO_ADDRESS:
      out.texts = SplitAll(text, '$');
      // At most six '$'-separated lines, padded to exactly six so Lay and ShapeOf see six texts.
      if (out.texts.size() > 6) return "a postal address has at most six lines";
      out.texts.resize(6);
      return "";
    case SYN_TIMESTAMP:
      // "seconds#replica#event"; the last two must fit 16 bits, as Lay stores them.
      if (!SplitLeft(text, 2, f) || !Ints(f, 0, 1, out.nums, 0, kU32Max) || !Ints(f, 1, 3, out.nums, 0, 65535))
        return bad;
      return "";
    case SYN_BACK_LINK:
      if (!SplitLeft(text, 1, f) || !Ints(f, 0, 1, out.nums, 0, kU32Max) || f[1].empty()) return bad;
      out.texts = {f[1]};
      return "";
    case SYN_TYPED_NAME:
      // "name#level#interval"; the name may hold '#'.
      if (!SplitRight(text, 2, f) || f[0].empty() || !Ints(f, 1, 3, out.nums, 0, kU32Max)) return bad;
      out.texts = {f[0]};
      return "";
    case SYN_HOLD:
      if (!SplitRight(text, 1, f) || f[0].empty() || !Ints(f, 1, 2, out.nums, 0, kU32Max)) return bad;
      out.texts = {f[0]};
      return "";
    default:
      return "unknown syntax " + std::to_string(syntax);
  }
}

// The inverse of ValueFromText for every syntax it parses; the default covers text and
// octet-string syntaxes, printing texts[0] as it stands.
std::string ValueToText(const Value& v) {
  auto n = [&](size_t i) { return std::to_string(N(v, i)); };
  auto join = [](const std::vector<std::string>& items, bool hex) {
    std::string out;
    for (size_t k = 0; k < items.size(); ++k) out += (k ? "$" : "") + (hex ? ToHex(items[k]) : items[k]);
    return out;
  };
  switch (v.syntax) {
    case SYN_CI_LIST: return join(v.texts, false);
    case SYN_BOOLEAN: return N(v, 0) ? "TRUE" : "FALSE";
    case SYN_INTEGER: case SYN_COUNTER: case SYN_INTERVAL: return n(0);
    case SYN_TIME: return std::to_string(static_cast<uint32_t>(N(v, 0)));
    case SYN_FAX_NUMBER:
      // Prints the bare number when there are no bits and no parameters, matching the form without
      // '#' that ValueFromText accepts.
      return T(v, 1).empty() && N(v, 0) == 0 ? T(v, 0) : T(v, 0) + "#" + n(0) + "#" + ToHex(T(v, 1));
    case SYN_NET_ADDRESS: return n(0) + "#" + ToHex(T(v, 0));
    case SYN_OCTET_LIST: return join(v.texts, true);
    case SYN_EMAIL_ADDRESS: return n(0) + "#" + T(v, 0);
    case SYN_PATH: return n(0) + "#" + T(v, 0) + "#" + T(v, 1);
    case SYN_REPLICA_POINTER: return T(v, 0) + "#" + n(0) + "#" + n(1) + "#" + n(2) + "#" + n(3) + "#" + ToHex(T(v, 1));
    case SYN_OBJECT_ACL: return n(0) + "#" + T(v, 0) + "#" + T(v, 1);
    case SYN_PO_ADDRESS: {
      std::vector<std::string> lines = v.texts;
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      return join(lines, false);
    }
    case SYN_TIMESTAMP: return n(0) + "#" + n(1) + "#" + n(2);
    case SYN_BACK_LINK: return n(0) + "#" + T(v, 0);
    case SYN_TYPED_NAME: return T(v, 0) + "#" + n(0) + "#" + n(1);
    case SYN_HOLD: return T(v, 0) + "#" + n(0);
    default: return T(v, 0);
  }
}

// Reads a caller's record for syntax into out; on a rejected value out may still hold what was
// read.
std::string ValueFromRecord(uint32_t syntax, const void* p, Value& out) {
  out = Value{};
  out.syntax = syntax;
  if (!p) return "no value given";
  auto str = [](const char* s) { return s ? std::string(s) : std::string(); };
  auto bytes = [](const uint8_t* d, uint32_t n) {
    return d ? std::string(reinterpret_cast<const char*>(d), n) : std::string();
  };
  if (IsTextSyntax(syntax)) {
    out.texts = {static_cast<const char*>(p)};
    // Texts past 65535 bytes are refused.
    return out.texts[0].size() > 65535 ? "value too long" : "";
  }
  switch (syntax) {
    case SYN_BOOLEAN: {
      const auto* b = static_cast<const unsigned char*>(p);
      // Bytes 0, 1 and 0xFF are taken as a binary Boolean; anything else is read as the text
      // "TRUE" or "FALSE".
      if (b[0] == 0 || b[0] == 1 || b[0] == 0xFF) {
        out.nums = {b[0] ? 1 : 0};
        return "";
      }
      return ValueFromText(syntax, static_cast<const char*>(p), out);
    }
    case SYN_INTEGER: case SYN_COUNTER: case SYN_INTERVAL: case SYN_TIME: {
      int32_t n;
      std::memcpy(&n, p, 4);
      out.nums = {n};
      return "";
    }
    case SYN_UNKNOWN: case SYN_OCTET_STRING: case SYN_STREAM: {
      const auto* r = static_cast<const TOctetString*>(p);
      out.texts = {bytes(r->data, r->length)};
      return "";
    }
    case SYN_CI_LIST:
      // At most 4096 nodes are followed, so a list whose next pointers loop still ends; nodes with
      // null text are skipped.
      for (auto* n = static_cast<const TCIListNode*>(p); n && out.texts.size() < 4096; n = n->next)
        if (n->text) out.texts.push_back(n->text);
      return "";
    case SYN_OCTET_LIST:
      for (auto* n = static_cast<const TOctetListNode*>(p); n && out.texts.size() < 4096; n = n->next)
        out.texts.push_back(bytes(n->data, n->length));
      return "";
    case SYN_FAX_NUMBER: {
      const auto* r = static_cast<const TFaxNumber*>(p);
      // Parameter bytes are the bits rounded up: 9 bits read 2 bytes.
      out.texts = {str(r->telephoneNumber), bytes(r->parameters, (r->parameterBits + 7) / 8)};
      out.nums = {r->parameterBits};
      return "";
    }
    case SYN_NET_ADDRESS: {
      const auto* r = static_cast<const TNetAddressRec*>(p);
      out.texts = {bytes(r->address, r->addressLength)};
      out.nums = {r->addressType};
      return "";
    }
    case SYN_EMAIL_ADDRESS: {
      const auto* r = static_cast<const TEmailAddress*>(p);
      out.texts = {str(r->address)};
      out.nums = {r->type};
      return "";
    }
    case SYN_PATH: {
      const auto* r = static_cast<const TPathRec*>(p);
      out.texts = {str(r->volumeName), str(r->path)};
      out.nums = {r->nameSpaceType};
      // A path without a volume is refused, as ValueFromText refuses one.
      return out.texts[0].empty() ? "a path needs a volume" : "";
    }
    case SYN_REPLICA_POINTER: {
      const auto* r = static_cast<const TReplicaPointer*>(p);
      out.texts = {str(r->serverName),
                   bytes(r->replicaAddressHint.address, r->replicaAddressHint.addressLength)};
      out.nums = {r->replicaType, r->replicaNumber, r->count, r->replicaAddressHint.addressType};
      return "";
    }
    case SYN_OBJECT_ACL: {
      const auto* r = static_cast<const TObjectACL*>(p);
      out.texts = {str(r->subjectName), str(r->protectedAttrName)};
      out.nums = {r->privileges};
      return "";
    }
    case SYN_PO_ADDRESS: {
      const auto* r = static_cast<const TPostalAddress*>(p);
      for (auto* line : r->line) out.texts.push_back(str(line));
      return "";
    }
    case SYN_TIMESTAMP: {
      const auto* r = static_cast<const TTimeStamp*>(p);
      out.nums = {r->wholeSeconds, r->replicaNumber, r->eventID};
      return "";
    }
    case SYN_BACK_LINK: {
      const auto* r = static_cast<const TBackLink*>(p);
      out.texts = {str(r->objectName)};
      out.nums = {r->remoteID};
      return "";
    }
    case SYN_TYPED_NAME: {
      const auto* r = static_cast<const TTypedName*>(p);
      out.texts = {str(r->objectName)};
      out.nums = {r->level, r->interval};
      return "";
    }
    case SYN_HOLD: {
      const auto* r = static_cast<const THold*>(p);
      out.texts = {str(r->objectName)};
      out.nums = {r->amount};
      return "";
    }
    default:
      return "unknown syntax " + std::to_string(syntax);
  }
}

// Layout is "count:n,n,...," then "count:" and "length:text" per text: nums {3}, texts {"ab"} give
// "1:3,1:2:ab".
std::string EncodeValue(const Value& v) {
  std::string out = std::to_string(v.nums.size()) + ":";
  for (int64_t n : v.nums) out += std::to_string(n) + ",";
  out += std::to_string(v.texts.size()) + ":";
  // With a reference set, the text it stands for is stored empty; DecodeValue gets the reference
  // back through its ref argument.
  int slot = v.ref ? RefSlot(v.syntax) : -1;
  for (size_t k = 0; k < v.texts.size(); ++k) {
    const std::string& t = static_cast<int>(k) == slot ? std::string() : v.texts[k];
    out += std::to_string(t.size()) + ":" + t;
  }
  return out;
}

namespace {

// A decimal number at pos, ended by end; pos then after end.
bool StoredNumber(const std::string& blob, size_t& pos, char end, int64_t& n) {
  // from_chars accepts a leading '-'; the number must be followed by end, so a blob that stops
  // inside or right after a number fails.
  const char* last = blob.data() + blob.size();
  const auto [stop, error] = std::from_chars(blob.data() + pos, last, n);
  if (error != std::errc() || stop == last || *stop != end) return false;
  pos = static_cast<size_t>(stop - blob.data()) + 1;
  return true;
}

// How many numbers and texts a value of a syntax holds, as the parsers
// above make it.
struct Shape {
  // Brace initialisers fill nums, texts, anyTexts, known in that order, so {0, 0, true} is a list
  // and the default case is unknown.
  size_t nums = 0;
  size_t texts = 1;
  bool anyTexts = false;  // a list
  bool known = true;
};

Shape ShapeOf(uint32_t syntax) {
  switch (syntax) {
    case SYN_UNKNOWN: case SYN_OCTET_STRING: case SYN_STREAM: case SYN_DIST_NAME: case SYN_CE_STRING:
    case SYN_CI_STRING: case SYN_PR_STRING: case SYN_NU_STRING: case SYN_TEL_NUMBER: case SYN_CLASS_NAME:
      return {0, 1};
    case SYN_CI_LIST: case SYN_OCTET_LIST:
      return {0, 0, true};
    case SYN_BOOLEAN: case SYN_INTEGER: case SYN_COUNTER: case SYN_INTERVAL: case SYN_TIME:
      return {1, 0};
    case SYN_FAX_NUMBER: case SYN_PATH: case SYN_OBJECT_ACL:
      return {1, 2};
    case SYN_NET_ADDRESS: case SYN_EMAIL_ADDRESS: case SYN_BACK_LINK: case SYN_HOLD:
      return {1, 1};
    case SYN_REPLICA_POINTER:
      return {4, 2};
    case SYN_PO_ADDRESS:
      return {0, 6};
    case SYN_TIMESTAMP:
      return {3, 0};
    case SYN_TYPED_NAME:
      return {2, 1};
    default:
      return {0, 0, false, false};
  }
}

bool HoldsShapeOf(uint32_t syntax, const Value& v) {
  const Shape shape = ShapeOf(syntax);
  // Lists may have any number of texts; every other syntax needs exactly its counts, so a blob of
  // one syntax is not read as another.
  if (!shape.known || v.nums.size() != shape.nums || (!shape.anyTexts && v.texts.size() != shape.texts))
    return false;
  // What a reader gets of a text is NUL-terminated: a zero byte would cut it short.
  return !IsTextSyntax(syntax) || v.texts[0].find('\0') == std::string::npos;
}

}  // namespace

// The inverse of EncodeValue: fails on any malformed count or length, on bytes left over, or on
// counts not matching the syntax's shape.
bool DecodeValue(uint32_t syntax, const std::string& blob, int64_t ref, Value& v) {
  v = Value{};
  v.syntax = syntax;
  v.ref = ref;
  size_t pos = 0;
  int64_t count = 0;
  // Each number takes two bytes at least, each text too: a count beyond
  // that is damage, not a reason to reserve room.
  if (!StoredNumber(blob, pos, ':', count) || count < 0 || static_cast<size_t>(count) > blob.size() / 2)
    return false;
  // Safe to resize now: the count was bounded by the blob's size just above.
  v.nums.resize(static_cast<size_t>(count));
  for (int64_t& n : v.nums)
    if (!StoredNumber(blob, pos, ',', n)) return false;
  if (!StoredNumber(blob, pos, ':', count) || count < 0 || static_cast<size_t>(count) > blob.size() / 2)
    return false;
  v.texts.resize(static_cast<size_t>(count));
  for (std::string& text : v.texts) {
    int64_t length = 0;
    // A text may not run past the blob's end.
    if (!StoredNumber(blob, pos, ':', length) || length < 0 || static_cast<size_t>(length) > blob.size() - pos)
      return false;
    text.assign(blob, pos, static_cast<size_t>(length));
    pos += static_cast<size_t>(length);
  }
  return pos == blob.size() && HoldsShapeOf(syntax, v);
}

// Numbers key by value; object names by "#ref", so two names of one object match; every other
// syntax by its text form, lowercased unless its bytes must match exactly.
ValueKeys KeysOf(const Value& v) {
  ValueKeys k;
  if (IsNumberSyntax(v.syntax)) {
    k.hasNum = true;
    k.num = N(v, 0);
    k.norm = std::to_string(k.num);
    return k;
  }
  if (v.syntax == SYN_DIST_NAME) {
    k.norm = "#" + std::to_string(v.ref);
    return k;
  }
  bool exact = v.syntax == SYN_CE_STRING || v.syntax == SYN_OCTET_STRING || v.syntax == SYN_UNKNOWN ||
               v.syntax == SYN_STREAM || v.syntax == SYN_OCTET_LIST || v.syntax == SYN_NET_ADDRESS;
  Value copy = v;
  int slot = RefSlot(v.syntax);
  // Substitutes the reference only when one is set and the slot exists, so an unresolved name keys
  // by its own text.
  if (slot >= 0 && v.ref && static_cast<size_t>(slot) < copy.texts.size())
    copy.texts[static_cast<size_t>(slot)] = "#" + std::to_string(v.ref);
  std::string text = ValueToText(copy);
  k.norm = exact ? text : Lower(text);
  return k;
}

// Values of different syntaxes never match, even with equal text.
bool SameValue(const Value& a, const Value& b) {
  if (a.syntax != b.syntax) return false;
  ValueKeys ka = KeysOf(a), kb = KeysOf(b);
  return ka.norm == kb.norm;
}

// The measuring pass: Lay's result is ignored, so an unknown syntax measures whatever it took
// before failing, 0 here.
size_t RecordSize(const Value& v) {
  Arena a(nullptr, std::numeric_limits<size_t>::max());
  Lay(v, a);
  return a.Used();
}

bool WriteRecord(const Value& v, void* buf, size_t size) {
  // The writing pass repeats the measuring pass's Takes, so a buffer of at least RecordSize bytes
  // holds the record.
  if (!buf || RecordSize(v) > size) return false;
  Arena a(static_cast<char*>(buf), size);
  return Lay(v, a);
}

size_t WireSize(const Value& v) {
  // Four bytes to begin and four a number, then each text with a four-byte length: nums {1}, texts
  // {"ab"} give 4 + 4 + 6 = 14.
  size_t n = 4 + 4 * v.nums.size();
  for (const auto& t : v.texts) n += t.size() + 4;
  return n;
}

}  // namespace dirclient

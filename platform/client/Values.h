// Attribute values by syntax: the library's own form, its text form (LDIF
// and `dirclient show`), its stored form, its search keys, and the record
// layouts of DirClient.h that the readers get.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dirclient {

/// One value. Which fields a syntax uses is fixed in Values.cpp. An object
/// name inside a value lives in texts[RefSlot(syntax)]: as written by the
/// caller before it is resolved, and as the reader's name form in replies;
/// stored, only ref (the object's id) holds it.
struct Value {
  uint32_t syntax = 0;
  std::vector<std::string> texts;
  std::vector<int64_t> nums;
  int64_t ref = 0;
};

/// The texts slot that holds an object name, or -1 for a syntax without one.
int RefSlot(uint32_t syntax);
/// True for the syntaxes whose value is a NUL-terminated text (1 2 3 4 5 10 20).
bool IsTextSyntax(uint32_t syntax);
/// True for the syntaxes stored and compared as numbers (7 8 19 22 24 27).
bool IsNumberSyntax(uint32_t syntax);

/// Parses the text form of a value (names inside as written: an LDAP DN in
/// LDIF). Returns "" or the reason it is not a value of the syntax.
std::string ValueFromText(uint32_t syntax, const std::string& text, Value& out);
/// The text form; object names as they are in the value's name slot.
std::string ValueToText(const Value& v);
/// True when the text form holds bytes that LDIF must base64.
bool NeedsBase64(const std::string& text);

/// Reads a caller's value: a text for text syntaxes, else the syntax's record.
/// Booleans also accept "TRUE"/"FALSE" texts. "" or the reason.
std::string ValueFromRecord(uint32_t syntax, const void* value, Value& out);

/// Stored form (without the name, which is in ref) and back. DecodeValue is
/// false when blob is not the stored form of a value of the syntax (as
/// EncodeValue writes it, with the numbers and texts the syntax holds): a
/// damaged row, which out must not be read as.
std::string EncodeValue(const Value& v);
bool DecodeValue(uint32_t syntax, const std::string& blob, int64_t ref, Value& out);

/// Search and comparison keys: norm (case folded per the syntax's matching
/// rule) and num (for number syntaxes).
struct ValueKeys {
  std::string norm;
  bool hasNum = false;
  int64_t num = 0;
};
ValueKeys KeysOf(const Value& v);
/// Two values are the same value when their keys (and names) are equal.
bool SameValue(const Value& a, const Value& b);

/// Bytes a record with its data takes in a value buffer.
size_t RecordSize(const Value& v);
/// Writes the record and its data into buf (size bytes); false when it does not fit.
bool WriteRecord(const Value& v, void* buf, size_t size);
/// Bytes the value takes in a reply (for batching).
size_t WireSize(const Value& v);

std::string ToHex(const std::string& bytes);
bool FromHex(const std::string& hex, std::string& out);

}  // namespace dirclient

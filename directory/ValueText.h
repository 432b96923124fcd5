// Rendering of one value record (as DirReplyNextValue writes it) as text, and
// the number conversion of value texts for the integer syntaxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/StringList.h"
#include "platform/client/DirClient.h"

/// Date and time format of NdsTimeToStr (strftime): the system's short date
/// format + " " + its long time format, as they are when the program starts
/// (SystemDateTimeFormats). A '/' in it stands for the date separator in force
/// when a time stamp is formatted (DateSeparator).
extern std::string DateTimeFmt;

/// A value buffer as filled by DirReplyNextValue: the record at the start,
/// its texts and bytes after it. Every pointer read from the record is
/// checked against the buffer, so a bad record gives empty text, never a read
/// past the end.
struct ValueBuffer {
  const uint8_t* data;
  size_t size;
};

bool IsTextSyntax(uint32_t syntax);
/// Integer syntaxes: 8, 22, 24, 27; their values travel as 32-bit integers
/// (the filter parser accepts the first three). Inline, so the parser's fuzz
/// programs need no directory.
inline bool IsIntegerSyntax(uint32_t syntax) {
  return syntax == SYN_INTEGER || syntax == SYN_COUNTER || syntax == SYN_TIME || syntax == SYN_INTERVAL;
}

/// A text syntax value: the text up to its first NUL, within the buffer.
std::string ValueAsText(const ValueBuffer& value);

/// How ReadAttrText renders a value of a non-text syntax; nullopt for the
/// syntaxes it skips (16 and above 27: they are not even fetched).
std::optional<std::string> RenderForText(uint32_t syntax, const ValueBuffer& value);
/// Whether a reader fetches values of syntax at all (ReadAttrValues skips
/// only ids above 27; ReadAttrText also skips 16).
bool RenderedInText(uint32_t syntax);
bool RenderedInValues(uint32_t syntax);

/// Adds what ReadAttrValues lists for one value of syntax to list; compound
/// values are joined with sep.
void AddValueEntries(StringList& list, uint32_t syntax, const ValueBuffer& value, char sep);

// TextToDirInteger, the number rule of integer values, is in StringList.h.

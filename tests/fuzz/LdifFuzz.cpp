// Fuzz entry of the LDIF reader that imports start with: any bytes as an
// LDIF text. Besides the sanitizers it checks what the import relies on: a
// refused text is refused with "line N: reason", N a line of the text (or
// the one after it), and the records read name lines of the text in order.
// A value written back as an LDIF line reads back as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/client/DirClientAdmin.h"
#include "platform/client/Ldif.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

int LineCount(const std::string& text) {
  int n = 1;
  for (char c : text) n += c == '\n';
  return n;
}

// The number N of "line N: ...", or -1.
int ReportedLine(const std::string& message) {
  if (message.rfind("line ", 0) != 0) return -1;
  size_t end = message.find(": ", 5);
  if (end == std::string::npos || end == 5 || end > 15) return -1;
  int n = 0;
  for (size_t i = 5; i < end; ++i) {
    if (message[i] < '0' || message[i] > '9') return -1;
    n = n * 10 + (message[i] - '0');
  }
  return n;
}

void CheckRoundTrip(const dirclient::LdifAttrLine& a) {
  std::istringstream in("dn: cn=x\n" + dirclient::LdifLine("description", a.value) + "\n");
  const auto back = dirclient::ReadLdifRecords(in);
  Check(back.size() == 1 && back[0].attrs.size() == 1 && back[0].attrs[0].value == a.value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  const int lines = LineCount(text);
  try {
    const auto records = dirclient::ReadLdifRecords(in);
    int last = 0;
    for (const auto& r : records) {
      Check(r.line > last && r.line <= lines);
      last = r.line;
      for (const auto& a : r.attrs) {
        Check(a.line > r.line && a.line <= lines);
        CheckRoundTrip(a);
      }
    }
  } catch (const dirclient::AdminError& e) {
    const int n = ReportedLine(e.what());
    Check(n >= 1 && n <= lines + 1);
  }
  return 0;
}

// The filter parser's ties to the directory: attribute names through the
// program's attribute-name map, syntax ids from the schema, and tokens
// appended to a client filter handle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/EngineState.h"
#include "engine/FilterParser.h"

/// DirFilterAddToken(handle, token, value, syntax) through NWCheck: a
/// non-zero result raises the directory error. Tokens without an operand
/// pass a null value and syntax 0.
void AddFilterToken(PDirFilter handle, uint16_t token, const void* value, int syntax);

/// The map look-up of state.AttrMap and the schema of state.DSContext.
class DirectoryFilterAttributes : public FilterAttributes {
 public:
  explicit DirectoryFilterAttributes(const EngineState& state) : state_(state) {}
  /// nullopt when the map is absent or holds no line for name.
  std::optional<std::string> MapName(const std::string& name) override;
  /// nullopt when AttrSyntaxId raises the directory error.
  std::optional<uint32_t> SyntaxOf(const std::string& dirName) override;

 private:
  const EngineState& state_;
};

/// Appends the parser's tokens to one client filter handle.
class DirFilterTokenSink : public FilterTokenSink {
 public:
  explicit DirFilterTokenSink(PDirFilter handle) : handle_(handle) {}
  void AddToken(uint16_t token, const void* value, uint32_t syntax) override {
    AddFilterToken(handle_, token, value, static_cast<int>(syntax));
  }

 private:
  PDirFilter handle_;
};

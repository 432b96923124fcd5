// Readable, stable names for the cases of a parameterised test, as the
// fourth argument of INSTANTIATE_TEST_SUITE_P: the case's index and the words
// of one of its fields ("3_cn_admin"), or a name field that is unique already.
// (A case without a name would be listed by its raw bytes, pointers
// included, which change from run to run.)
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

/// text as part of a test name: letters and digits kept, every other run of
/// characters one "_", at most 40 characters.
inline std::string CaseIdentifier(std::string_view text) {
  std::string out;
  for (char c : text) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (word)
      out += c;
    else if (!out.empty() && out.back() != '_')
      out += '_';
    if (out.size() >= 40) break;
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

inline std::string CaseText(const char* text) { return text ? text : ""; }
inline std::string CaseText(const std::string& text) { return text; }
template <class T>
std::string CaseText(const std::vector<T>& items) {
  std::string out;
  for (const auto& item : items) out += CaseText(item) + " ";
  return out;
}
template <class T, class = std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
std::string CaseText(T value) {
  return std::to_string(static_cast<long long>(value));
}

/// Names each case by its index and the words of field.
template <class Case, class Field>
auto CaseNamedBy(Field Case::*field) {
  return [field](const ::testing::TestParamInfo<Case>& info) {
    const std::string words = CaseIdentifier(CaseText(info.param.*field));
    return std::to_string(info.index) + (words.empty() ? "" : "_" + words);
  };
}

/// Names each case by its own name field, which the table keeps unique.
template <class Case, class Field>
auto CaseNamed(Field Case::*field) {
  return [field](const ::testing::TestParamInfo<Case>& info) { return CaseIdentifier(CaseText(info.param.*field)); };
}

/// For plain parameters (texts, numbers): the index and the words of the value.
struct ValueCaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    const std::string words = CaseIdentifier(::testing::PrintToString(info.param));
    return std::to_string(info.index) + (words.empty() ? "" : "_" + words);
  }
};

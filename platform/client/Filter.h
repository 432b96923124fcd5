// Search filters: the token list a caller builds, parsed into an expression
// and translated into one SQL condition over the objects table "o".
//
// Token grammar (infix, as callers emit it; NOT binds tighter than AND,
// AND tighter than OR):
//   filter  := [or] ftEnd            (no tokens, or ftEnd alone: every object)
//   or      := and { ftOr and }
//   and     := unary { ftAnd unary }
//   unary   := ftNot unary | ftOpen or ftClose | item
//   item    := ftAttrName(attr) (ftEqual|ftGreaterOrEqual|ftLessOrEqual|ftApprox) ftValue(value)
//            | ftPresent ftAttrName(attr)
//            | ftBaseClass ftAttrName(class or "*")
//            | ftNameMatch ftAttrName(pattern with "*")
// Anything else is refused with DERR_INVALID_REQUEST.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/client/Reply.h"
#include "platform/client/Store.h"

namespace dirclient {

struct FilterNode {
  enum Kind { All, And, Or, Not, Compare, Present, BaseClass, NameMatch } kind = All;
  uint16_t op = 0;           // Compare: ftEqual, ftGreaterOrEqual, ftLessOrEqual, ftApprox
  std::string attr;          // Compare, Present
  uint32_t valueSyntax = 0;  // Compare: the syntax the value came with
  std::string value;         // Compare, BaseClass, NameMatch
  std::unique_ptr<FilterNode> left, right;
};

/// DERR_INVALID_REQUEST for a token list that breaks the grammar.
int ParseFilter(const std::vector<FilterToken>& tokens, std::unique_ptr<FilterNode>& out);

struct SqlCondition {
  std::string sql;
  std::vector<std::variant<int64_t, std::string>> args;
};

/// How a condition on values reaches the objects "o": kFromValues names the
/// objects the matching values belong to (a search then starts from the value
/// index, best when the scope is large), kPerObject asks the index about each
/// object of the scope (best when the scope is small and the values common).
enum class ValueTest { kFromValues, kPerObject };

/// The condition for node, each attribute by its syntax and matching rule;
/// names in values resolve against nameContext. DERR_ILLEGAL_ATTRIBUTE for an
/// attribute the schema lacks; a value that cannot match gives a false condition.
int BuildCondition(TreeStore& st, const FilterNode& node, const std::string& nameContext, SqlCondition& out,
                   ValueTest test = ValueTest::kFromValues);

}  // namespace dirclient

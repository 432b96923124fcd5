#include "platform/client/Filter.h"

#include <cstring>
#include <iterator>

#include "platform/client/Objects.h"

namespace dirclient {

namespace {

class Parser {
 public:
  explicit Parser(const std::vector<FilterToken>& t) : t_(t) {}
  bool Run(std::unique_ptr<FilterNode>& out) {
    size_t end = t_.size();
    while (end > 0 && t_[end - 1].token == ftEnd) --end;
    for (size_t i = 0; i < end; ++i)
      if (t_[i].token == ftEnd) return false;
    end_ = end;
    if (end_ == 0) {
      out = std::make_unique<FilterNode>();
      return true;
    }
    out = Or();
    return out && pos_ == end_;
  }

 private:
  bool At(uint16_t tok) const { return pos_ < end_ && t_[pos_].token == tok; }
  std::unique_ptr<FilterNode> Join(FilterNode::Kind k, std::unique_ptr<FilterNode> a, std::unique_ptr<FilterNode> b) {
    auto n = std::make_unique<FilterNode>();
    n->kind = k;
    n->left = std::move(a);
    n->right = std::move(b);
    return n;
  }
  std::unique_ptr<FilterNode> Or() {
    auto a = And();
    while (a && At(ftOr)) {
      ++pos_;
      auto b = And();
      if (!b) return nullptr;
      a = Join(FilterNode::Or, std::move(a), std::move(b));
    }
    return a;
  }
  std::unique_ptr<FilterNode> And() {
    auto a = Unary();
    while (a && At(ftAnd)) {
      ++pos_;
      auto b = Unary();
      if (!b) return nullptr;
      a = Join(FilterNode::And, std::move(a), std::move(b));
    }
    return a;
  }
  std::unique_ptr<FilterNode> Unary() {
    if (++depth_ > 200) return nullptr;
    std::unique_ptr<FilterNode> r;
    if (At(ftNot)) {
      ++pos_;
      auto a = Unary();
      if (a) r = Join(FilterNode::Not, std::move(a), nullptr);
    } else if (At(ftOpen)) {
      ++pos_;
      r = Or();
      if (r && At(ftClose))
        ++pos_;
      else
        r = nullptr;
    } else {
      r = Item();
    }
    --depth_;
    return r;
  }
  bool Operand(std::string& text) {
    if (!At(ftAttrName)) return false;
    text = t_[pos_++].text;
    return !text.empty();
  }
  std::unique_ptr<FilterNode> Item() {
    auto n = std::make_unique<FilterNode>();
    if (At(ftPresent) || At(ftBaseClass) || At(ftNameMatch)) {
      uint16_t tok = t_[pos_++].token;
      n->kind = tok == ftPresent ? FilterNode::Present : tok == ftBaseClass ? FilterNode::BaseClass : FilterNode::NameMatch;
      std::string text;
      if (!Operand(text)) return nullptr;
      (n->kind == FilterNode::Present ? n->attr : n->value) = text;
      return n;
    }
    if (!Operand(n->attr)) return nullptr;
    if (!(At(ftEqual) || At(ftGreaterOrEqual) || At(ftLessOrEqual) || At(ftApprox))) return nullptr;
    n->kind = FilterNode::Compare;
    n->op = t_[pos_++].token;
    if (!At(ftValue)) return nullptr;
    n->valueSyntax = t_[pos_].syntax;
    n->value = t_[pos_++].text;
    return n;
  }

  const std::vector<FilterToken>& t_;
  size_t pos_ = 0, end_ = 0;
  int depth_ = 0;
};

// A glob pattern of a lower-cased text in which only "*" is special.
std::string Glob(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '[' || c == ']' || c == '?') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

bool NumberOf(uint32_t attrSyntax, const FilterNode& n, int64_t& out) {
  bool binary = n.value.size() == 4 && (n.valueSyntax == SYN_BOOLEAN || n.valueSyntax == SYN_INTEGER ||
                                        n.valueSyntax == SYN_COUNTER || n.valueSyntax == SYN_TIME ||
                                        n.valueSyntax == SYN_INTERVAL);
  if (binary) {
    int32_t v;
    std::memcpy(&v, n.value.data(), 4);
    out = attrSyntax == SYN_BOOLEAN ? (v != 0) : v;
    return true;
  }
  Value parsed;
  uint32_t s = attrSyntax == SYN_TIMESTAMP ? SYN_INTEGER : attrSyntax;
  if (!ValueFromText(s, n.value, parsed).empty() || parsed.nums.empty()) return false;
  out = parsed.nums[0];
  return true;
}

const char* CompareOp(uint16_t op) {
  return op == ftGreaterOrEqual ? ">=" : op == ftLessOrEqual ? "<=" : "=";
}

// The start of a condition on the values of o, closed by the caller's ")".
std::string ValuesOfObject(ValueTest test) {
  return test == ValueTest::kPerObject ? "EXISTS (SELECT 1 FROM vals WHERE obj = o.id AND "
                                       : "o.id IN (SELECT obj FROM vals WHERE ";
}

// Objects made by this build hold the classes of their chain without rows.
void OrImpliedClasses(TreeStore& st, const std::string& normTest, const std::string& operand,
                      SqlCondition& out) {
  const std::string implied = st.ImpliedClassCondition(normTest);
  if (implied.empty()) return;
  out.sql = "(" + out.sql + " OR " + implied + ")";
  if (!operand.empty()) out.args.push_back(operand);
}

int Compare(TreeStore& st, const FilterNode& n, const std::string& nameContext, SqlCondition& out, ValueTest test) {
  const AttrDef* a = st.SchemaOf().Attr(n.attr);
  if (!a) return DERR_ILLEGAL_ATTRIBUTE;
  if (a->hidden) {
    out.sql = "0";
    return 0;
  }
  const std::string in = ValuesOfObject(test) + "attr=? AND ";
  out.args.push_back(Lower(a->name));
  // Asked object by object, a range or pattern must not walk the value index
  // (every object's matching values): "+" keeps it to the object's own values.
  const bool equal = n.op == ftEqual;
  auto column = [&](const char* name, bool exact) {
    return std::string(test == ValueTest::kPerObject && !exact ? "+" : "") + name + " ";
  };
  if (IsNumberSyntax(a->syntax)) {
    int64_t v;
    if (!NumberOf(a->syntax, n, v)) {
      out = SqlCondition{"0", {}};
      return 0;
    }
    // (The number index holds all three columns of a bare range, so the term
    // on syntax, true of every number, is what keeps a probe off it.)
    const bool probeRange = test == ValueTest::kPerObject && !equal;
    out.sql = in + (probeRange ? "syntax <> 1 AND " : "") + column("num", equal) + CompareOp(n.op) + " ?)";
    out.args.push_back(v);
    return 0;
  }
  std::string text(n.value.c_str());  // a text operand ends at its NUL
  if (a->syntax == SYN_DIST_NAME) {
    int64_t id = -1;
    if (n.op != ftEqual && n.op != ftApprox) {
      out = SqlCondition{"0", {}};
      return 0;
    }
    if (ResolveName(st, text, nameContext, id) != 0 || id <= 0) {
      out = SqlCondition{"0", {}};
      return 0;
    }
    out.sql = in + "ref = ?)";
    out.args.push_back(id);
    return 0;
  }
  if (a->syntax == SYN_CLASS_NAME)
    if (const ClassDef* c = st.SchemaOf().Class(text)) text = c->name;
  std::string key = a->syntax == SYN_CE_STRING ? text : Lower(text);
  out.sql = in + "syntax <> 1 AND ";  // names vals_norm's condition, so it is taken
  std::string normTest = "GLOB ?", operand;
  bool exact = false;
  if (n.op == ftApprox) {
    operand = "*" + Glob(key) + "*";
  } else if (n.op == ftEqual && key.find('*') != std::string::npos) {
    operand = Glob(key);
  } else {
    normTest = std::string(CompareOp(n.op)) + " ?";
    operand = key;
    exact = equal;
  }
  out.sql += column("norm", exact) + normTest + ")";
  out.args.push_back(operand);
  if (a->syntax == SYN_CLASS_NAME) OrImpliedClasses(st, normTest, operand, out);
  return 0;
}

// The operands of a chain of one kind, left to right: a group of hundreds
// of operands arrives as hundreds of nested pairs.
std::vector<const FilterNode*> ChainOperands(const FilterNode& chain) {
  std::vector<const FilterNode*> operands;
  std::vector<const FilterNode*> pending{&chain};
  while (!pending.empty()) {
    const FilterNode* node = pending.back();
    pending.pop_back();
    if (node->kind != chain.kind) {
      operands.push_back(node);
      continue;
    }
    pending.push_back(node->right.get());
    pending.push_back(node->left.get());
  }
  return operands;
}

// parts[from, to) joined by op in balanced brackets: SQLite bounds how deep an
// expression may nest, and a chain of hundreds of terms, bracketed pair by
// pair or read left to right, nests that deep. Arguments keep their order.
SqlCondition JoinBalanced(std::vector<SqlCondition>& parts, size_t from, size_t to, const char* op) {
  if (to - from == 1) return std::move(parts[from]);
  const size_t middle = from + (to - from) / 2;
  SqlCondition left = JoinBalanced(parts, from, middle, op);
  SqlCondition right = JoinBalanced(parts, middle, to, op);
  left.sql = "(" + left.sql + op + right.sql + ")";
  left.args.insert(left.args.end(), std::make_move_iterator(right.args.begin()),
                   std::make_move_iterator(right.args.end()));
  return left;
}

}  // namespace

int ParseFilter(const std::vector<FilterToken>& tokens, std::unique_ptr<FilterNode>& out) {
  Parser p(tokens);
  return p.Run(out) ? 0 : DERR_INVALID_REQUEST;
}

int BuildCondition(TreeStore& st, const FilterNode& n, const std::string& nameContext, SqlCondition& out,
                   ValueTest test) {
  out = SqlCondition{};
  switch (n.kind) {
    case FilterNode::All:
      out.sql = "1";
      return 0;
    case FilterNode::And:
    case FilterNode::Or: {
      std::vector<SqlCondition> parts;
      for (const FilterNode* operand : ChainOperands(n)) {
        parts.emplace_back();
        if (int rc = BuildCondition(st, *operand, nameContext, parts.back(), test)) return rc;
      }
      out = JoinBalanced(parts, 0, parts.size(), n.kind == FilterNode::And ? " AND " : " OR ");
      return 0;
    }
    case FilterNode::Not: {
      SqlCondition a;
      if (int rc = BuildCondition(st, *n.left, nameContext, a, test)) return rc;
      out.sql = "NOT (" + a.sql + ")";
      out.args = std::move(a.args);
      return 0;
    }
    case FilterNode::Present: {
      const AttrDef* a = st.SchemaOf().Attr(n.attr);
      if (!a) return DERR_ILLEGAL_ATTRIBUTE;
      // From the values: object names have a reference and are in vals_ref
      // only, other values in vals_norm. Object by object: among its own values
      // (the index of either would be walked whole for each object).
      const char* which = test == ValueTest::kPerObject ? ")"
                          : a->syntax == SYN_DIST_NAME  ? " AND ref IS NOT NULL)"
                                                        : " AND syntax <> 1)";
      out.sql = a->hidden ? "0" : ValuesOfObject(test) + "attr=?" + which;
      if (!a->hidden) out.args.push_back(Lower(a->name));
      // Every implied chain holds a class.
      if (a->syntax == SYN_CLASS_NAME && !a->hidden) OrImpliedClasses(st, "IS NOT NULL", "", out);
      return 0;
    }
    case FilterNode::BaseClass: {
      std::string cls = n.value;
      if (const ClassDef* c = st.SchemaOf().Class(cls)) cls = c->name;
      if (cls == "*") {
        out.sql = "1";
        return 0;
      }
      out.sql = "o.class_norm GLOB ?";
      out.args.push_back(Glob(Lower(cls)));
      return 0;
    }
    case FilterNode::NameMatch:
      out.sql = "o.rdn_norm GLOB ?";
      out.args.push_back(Glob(Lower(n.value)));
      return 0;
    case FilterNode::Compare:
      return Compare(st, n, nameContext, out, test);
  }
  return DERR_INVALID_REQUEST;
}

}  // namespace dirclient

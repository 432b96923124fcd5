#include "platform/client/StoreContent.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/client/Names.h"
#include "platform/client/Schema.h"
#include "platform/client/Store.h"

namespace dirclient {

namespace {

constexpr size_t kMostFindings = 100;
constexpr int kMostParts = 1024;  // as names are built

struct Place {
  int64_t id;
  int64_t parent;
  size_t rpath;        // hash of the object's rpath
  size_t parentRpath;  // hash of what its rpath holds before its own part
  bool ownPart;        // its rpath ends in the part its rdn gives
};

enum class Walk : uint8_t { kUnknown, kOnPath, kPlaced, kUnplaced };

class ContentReader {
 public:
  explicit ContentReader(Db& db) : db_(db) {}

  ContentFindings Read() {
    ReadObjects();
    PlaceObjects();
    ReadValues();
    return std::move(findings_);
  }

 private:
  void Found(const std::string& finding) {
    if (findings_.first.size() < kMostFindings) findings_.first.push_back(finding);
    ++findings_.count;
  }

  // The keys an object is found by: its name below its parent, its class
  // and its rpath (the key of subtree searches and of the export's order).
  void ReadObjects() {
    Stmt s(db_, "SELECT id, parent, rdn, rdn_norm, class, class_norm, rpath FROM objects NOT INDEXED");
    const std::hash<std::string_view> hash;
    while (s.Step()) {
      const std::string rdn = s.Text(2);
      const std::string rpath = s.Text(6);
      const std::string part = RPathPart(rdn);
      const bool ownPart = rpath.size() >= part.size() && rpath.ends_with(part);
      const std::string_view before(rpath.data(), ownPart ? rpath.size() - part.size() : 0);
      places_.push_back({s.Int(0), s.Int(1), hash(rpath), hash(before), ownPart});
      if (s.Text(3) != Lower(rdn))
        Found("the object " + NameOf(s.Int(0)) + " is not found by its name (in the table objects)");
      if (s.Text(5) != Lower(s.Text(4)))
        Found("the object " + NameOf(s.Int(0)) + " is not found by its class (in the table objects)");
    }
    auto byId = [](const Place& a, const Place& b) { return a.id < b.id; };
    if (!std::is_sorted(places_.begin(), places_.end(), byId))
      std::sort(places_.begin(), places_.end(), byId);
  }

  // The index of id in places_, or places_.size() for none.
  size_t IndexOf(int64_t id) const {
    const auto it = std::lower_bound(places_.begin(), places_.end(), id,
                                     [](const Place& p, int64_t key) { return p.id < key; });
    return it != places_.end() && it->id == id ? static_cast<size_t>(it - places_.begin()) : places_.size();
  }

  // Each object's way up to the root, every object walked once: one whose
  // parent is missing or that is its own ancestor is named; the objects
  // below it cannot be named either.
  void PlaceObjects() {
    std::vector<Walk> walked(places_.size(), Walk::kUnknown);
    std::vector<size_t> path;
    for (size_t i = 0; i < places_.size(); ++i) {
      if (walked[i] != Walk::kUnknown) continue;
      path.clear();
      Walk end = Walk::kPlaced;
      for (size_t at = i;;) {
        walked[at] = Walk::kOnPath;
        path.push_back(at);
        const int64_t parent = places_[at].parent;
        if (parent == kRootId) {
          PlaceInSearches(places_[at], std::hash<std::string_view>()(""));
          break;
        }
        const size_t up = IndexOf(parent);
        if (up == places_.size()) {
          Found("the object " + NameOf(places_[at].id) + " has no parent in the tree (its parent, id " +
                std::to_string(parent) + ", is not in the table objects)");
          end = Walk::kUnplaced;
          break;
        }
        if (walked[up] == Walk::kOnPath) {
          Found("the object " + NameOf(places_[up].id) + " is among its own parents (in the table objects)");
          end = Walk::kUnplaced;
          break;
        }
        PlaceInSearches(places_[at], places_[up].rpath);
        if (walked[up] != Walk::kUnknown) {
          end = walked[up];
          break;
        }
        at = up;
      }
      for (size_t at : path) walked[at] = end;
    }
  }

  // A subtree search and the export find an object by its rpath: its
  // parent's, then its own part.
  void PlaceInSearches(const Place& place, size_t parentRpath) {
    if (!place.ownPart || place.parentRpath != parentRpath)
      Found("the object " + NameOf(place.id) + " is not where the searches below its parents find it (in the "
            "table objects)");
  }

  void ReadValues() {
    const Schema& schema = Schema::Builtin();
    std::unordered_map<std::string, const AttrDef*> attrs;
    Stmt s(db_, "SELECT obj, attr, syntax, data, ref, norm, num FROM vals NOT INDEXED");
    Value value;
    while (s.Step()) {
      const std::string attrName = s.Text(1);
      auto known = attrs.find(attrName);
      if (known == attrs.end()) known = attrs.emplace(attrName, schema.Attr(attrName)).first;
      const AttrDef* attr = known->second;
      if (!attr) continue;
      const int64_t obj = s.Int(0);
      if (IndexOf(obj) == places_.size()) {
        Found("a value of \"" + attr->name + "\" belongs to no object (id " + std::to_string(obj) +
              " is not in the table objects)");
        continue;
      }
      const auto syntax = static_cast<uint32_t>(s.Int(2));
      const int64_t ref = s.IsNull(4) ? 0 : s.Int(4);
      if (syntax != attr->syntax || !DecodeValue(syntax, s.Text(3), ref, value)) {
        Found(UnreadableValue(NameOf(obj), attr->name) + " (in the table vals)");
        continue;
      }
      if (ref != 0 && RefSlot(syntax) >= 0 && IndexOf(ref) == places_.size())
        Found("a value of \"" + attr->name + "\" of the object " + NameOf(obj) + " names no object (id " +
              std::to_string(ref) + " is not in the table objects)");
      // Searches and the look-ups of a change find the value by its keys.
      const ValueKeys keys = KeysOf(value);
      const bool numHolds = keys.hasNum ? !s.IsNull(6) && s.Int(6) == keys.num : s.IsNull(6);
      if (s.Text(5) != keys.norm || !numHolds)
        Found("a value of \"" + attr->name + "\" of the object " + NameOf(obj) +
              " is not found by its search key (in the table vals)");
    }
  }

  // The dotted name of a found object, as far as its parents reach: a
  // query each, for the few that are named.
  std::string NameOf(int64_t id) {
    Stmt s(db_, "SELECT parent, rdn FROM objects WHERE id=?");
    std::string name;
    std::unordered_set<int64_t> seen;
    for (int parts = 0; id != kRootId && parts < kMostParts && seen.insert(id).second; ++parts) {
      s.Bind(1, id);
      if (!s.Step()) break;
      name += (name.empty() ? "" : ".") + EscapeDottedPart(s.Text(1));
      id = s.Int(0);
      s.Reset();
    }
    return name.empty() ? "with id " + std::to_string(id) : name;
  }

  Db& db_;
  std::vector<Place> places_;  // by id
  ContentFindings findings_;
};

}  // namespace

ContentFindings ReadStoreContent(Db& db) { return ContentReader(db).Read(); }

}  // namespace dirclient

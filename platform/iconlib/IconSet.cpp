/*
 * Builds the icon strip and looks icons up by name. Sources pairs each name with a function that
 * draws its picture, and DrawAll calls each one once to make the NamedIcon list. Icons keeps that
 * list in a function-local static, so the drawing happens on the first call only. Index maps each
 * name, folded to lower case, to its position in Icons, and FindIcon folds the query the same way.
 * Since Index is built from Icons itself, the positions it returns always match the strip order.
 */
#include "platform/iconlib/IconSet.h"

#include <functional>
#include <unordered_map>

#include "platform/iconlib/IconDrawings.h"

namespace corvane {

namespace {

constexpr Color kUserShirt = 0xFF2E9E3E;
constexpr Color kPersonShirt = 0xFF8A8A8A;
constexpr Color kOrgPersonShirt = 0xFF2D4C9F;
constexpr Color kServerFront = 0xFFD0D0D0;
constexpr Color kPrintServerFront = 0xFF8CC4F2;
constexpr Color kDarkServerFront = 0xFF7A7A7A;

// Keeps the drawing deferred, so no picture is made until DrawAll walks the list.
struct IconSource {
  std::string name;
  std::function<IconCanvas()> draw;
};

// The strip's order is part of what the library offers: new icons go at the end.
std::vector<IconSource> Sources() {
  // The 31 entries here take positions 0 to 30, so the person icons the loop adds start at 31.
  std::vector<IconSource> s = {
      {"Unknown2", [] { return DrawUnknown(true); }},
      {"Tree Root", DrawTreeRoot},
      {"Top", DrawTop},
      {"Country", DrawCountry},
      {"Locality", DrawLocality},
      {"Organization", DrawOrganization},
      {"Organizational Unit", DrawOrgUnit},
      {"Domain", DrawDomain},
      {"Group", DrawGroup},
      {"Workstation", DrawWorkstation},
      {"Workstation Group", [] { return DrawWorkstationGroup(false); }},
      {"zenWorkstationGroup", [] { return DrawWorkstationGroup(true); }},
      {"Alias", DrawAlias},
      {"Volume", DrawVolume},
      {"NCP Server", [] { return DrawServer(kServerFront); }},
      {"Unknown", [] { return DrawUnknown(false); }},
      {"Printer", DrawPrinter},
      {"Print Server", [] { return DrawServer(kPrintServerFront); }},
      {"Queue", [] { return DrawQueue(false); }},
      {"Print Queue", [] { return DrawQueue(true); }},
      {"Profile", DrawProfile},
      {"Directory Map", DrawDirectoryMap},
      {"Template", DrawTemplate},
      {"Computer", DrawComputer},
      {"Server", [] { return DrawServer(kDarkServerFront); }},
      {"Resource", DrawResource},
      {"Organizational Role", DrawRole},
      {"ndsLoginProperties", DrawKey},
      {"posixAccount", [] { return DrawBadgeAlone(Badge::Posix); }},
      {"posixGroup", DrawPosixGroup},
      {"apple-user", [] { return DrawBadgeAlone(Badge::Apple); }},
  };
  struct PersonClass {
    const char* name;
    Color shirt;
    bool tie;
  };
  // Each person class adds three entries in a fixed order: plain, "-posixAccount" and "-apple".
  // For example, "User", "User-posixAccount" and "User-apple" take positions 31, 32 and 33, and
  // "shadowAccount" follows at 40.
  for (PersonClass p : {PersonClass{"User", kUserShirt, false}, PersonClass{"Person", kPersonShirt, false},
                        PersonClass{"Organizational Person", kOrgPersonShirt, true}}) {
    // The lambda captures p by value, so each lambda keeps its own shirt and tie after the loop
    // moves on.
    s.push_back({p.name, [p] { return DrawPerson(p.shirt, p.tie, Badge::None); }});
    s.push_back({std::string(p.name) + "-posixAccount", [p] { return DrawPerson(p.shirt, p.tie, Badge::Posix); }});
    s.push_back({std::string(p.name) + "-apple", [p] { return DrawPerson(p.shirt, p.tie, Badge::Apple); }});
  }
  s.push_back({"shadowAccount", DrawShadowKey});
  s.push_back({"dcObject", DrawDomainComponent});
  s.push_back({"simpleSecurityObject", [] { return DrawMetalKey(kPrintServerFront); }});
  return s;
}

// Only ASCII A to Z are lowered and every other byte stays as it is, so "Tree ROOT" folds to "tree
// root".
std::string Folded(std::string_view name) {
  std::string s(name);
  for (char& ch : s)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return s;
}

std::vector<NamedIcon> DrawAll() {
  std::vector<NamedIcon> icons;
  for (IconSource& src : Sources()) icons.push_back({src.name, src.draw()});
  return icons;
}

const std::unordered_map<std::string, int32_t>& Index() {
  static const std::unordered_map<std::string, int32_t> index = [] {
    std::unordered_map<std::string, int32_t> m;
    const std::vector<NamedIcon>& icons = Icons();
    // emplace keeps the first position when two names fold alike, so a later duplicate is never
    // found.
    for (size_t i = 0; i < icons.size(); ++i) m.emplace(Folded(icons[i].name), static_cast<int32_t>(i));
    return m;
  }();
  return index;
}

}  // namespace

const std::vector<NamedIcon>& Icons() {
  // A function-local static is initialised once, even when the first calls come from several
  // threads at the same time.
  static const std::vector<NamedIcon> icons = DrawAll();
  return icons;
}

int32_t FindIcon(std::string_view name) {
  auto it = Index().find(Folded(name));
  return it == Index().end() ? -1 : it->second;
}

}  // namespace corvane

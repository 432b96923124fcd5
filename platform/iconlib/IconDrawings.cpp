/*
 * Paints every icon on a fresh canvas from the canvas primitives. Most drawings finish with
 * Outline(kRim) to add a dark rim. When shapes overlap, as in DrawGroup and DrawWorkstationGroup,
 * the back shape is outlined before the front one is drawn, so the front shape covers the back rim
 * and gets a rim of its own. Figure, Monitor and DrawBadge are shared between drawings. Badges go
 * on after the outline, so they carry no rim of their own. Derived drawings start from another
 * drawing and then add pixels or clear them.
 */
#include "platform/iconlib/IconDrawings.h"

namespace corvane {

namespace {

// Every colour has full alpha, so only kClear is transparent.
constexpr Color kRim = 0xFF202020;
constexpr Color kWhite = 0xFFFFFFFF;
constexpr Color kBlack = 0xFF000000;
constexpr Color kGrey = 0xFF9A9A9A;
constexpr Color kLightGrey = 0xFFD0D0D0;
constexpr Color kDarkGrey = 0xFF5A5A5A;
constexpr Color kSkin = 0xFFF2C28C;
constexpr Color kHair = 0xFF6B3E1E;
constexpr Color kRed = 0xFFD22B2B;
constexpr Color kGreen = 0xFF2E9E3E;
constexpr Color kDarkGreen = 0xFF1E6B2A;
constexpr Color kBlue = 0xFF2D6CDF;
constexpr Color kLightBlue = 0xFF8CC4F2;
constexpr Color kYellow = 0xFFF4C842;
constexpr Color kDarkYellow = 0xFFC99A1E;
constexpr Color kBrown = 0xFF8A5A2B;

// A figure of head and shoulders centred on cx; the head's top at top.
void Figure(IconCanvas& c, double cx, double top, double scale, Color shirt) {
  // The body is a disc centred 12.5*scale below top, which overhangs the bottom and is clipped.
  // The head is drawn over it. At scale 1 with cx 8 and top 1, the head is a radius-3 disc centred
  // at y 4. The hair is then the single row y=1, x from 5 to 9, because the corners truncate from
  // 5.5 and 9.5.
  c.Disc(cx, top + 7.5 * scale + 5.0 * scale, 5.5 * scale, shirt);
  c.Disc(cx, top + 3.0 * scale, 3.0 * scale, kSkin);
  c.Fill(static_cast<int>(cx - 2.5 * scale), static_cast<int>(top), static_cast<int>(cx + 1.5 * scale),
         static_cast<int>(top + 0.5 * scale), kHair);
}

// A monitor on a foot with its lower left corner at (x, y + 9).
void Monitor(IconCanvas& c, int x, int y, Color screen) {
  // A 10x8 light grey case with the screen one pixel inside it. Row y+8 holds a 2-pixel neck and
  // row y+9 a 6-pixel foot.
  c.Fill(x, y, x + 9, y + 7, kLightGrey);
  c.Fill(x + 1, y + 1, x + 8, y + 6, screen);
  c.Fill(x + 4, y + 8, x + 5, y + 8, kGrey);
  c.Fill(x + 2, y + 9, x + 7, y + 9, kGrey);
}

void DrawBadge(IconCanvas& c, Badge badge) {
  // The badge takes the lower right square (8..15, 8..15) and paints over whatever the caller drew
  // there, rim included.
  if (badge == Badge::Posix) {
    c.Fill(8, 8, 15, 15, kBlack);
    c.Frame(8, 8, 15, 15, kLightGrey);
    c.Line(10, 10, 11, 11, kGreen);  // the prompt ">_"
    c.Line(11, 11, 10, 12, kGreen);
    c.Fill(12, 13, 14, 13, kGreen);
    return;
  }
  if (badge == Badge::Apple) {
    // Clears the corner first so that the figure does not show between the two red discs.
    // Badge::None reaches the end without drawing anything.
    c.Fill(8, 7, 15, 15, kClear);
    c.Disc(10.5, 12.0, 2.6, kRed);
    c.Disc(13.5, 12.0, 2.6, kRed);
    c.Fill(12, 7, 12, 9, kBrown);
    c.Fill(13, 7, 14, 8, kGreen);
    c.Pixel(10, 11, kWhite);
  }
}

}  // namespace

IconCanvas DrawTop() {
  IconCanvas c;
  // Eleven rows of 14 characters placed at (1, 2), so the drawing covers x 1..14 and y 2..12.
  c.Art(1, 2, {"      aa      ", "     abba     ", "     abbb     ", "    abbbbb    ", "    abbbbbb   ",
               "   abbbbbbb   ", "   abbbbbbbb  ", "  abbbbbbbbb  ", "  abbbbbbbbbb ", " abbbbbbbbbbb ",
               " cccccccccccc "},
        "abc", {kWhite, kGrey, kDarkGrey});
  c.Outline(kRim);
  return c;
}

IconCanvas DrawCountry() {
  IconCanvas c;
  c.Fill(2, 1, 2, 15, kBrown);
  c.Fill(3, 2, 13, 9, kBlue);
  c.Fill(4, 3, 7, 5, kWhite);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawLocality() {
  IconCanvas c;
  c.Disc(8, 6, 5, kRed);
  // A red disc with a tapering point below it, rows 9 to 13, makes a pin. The white disc
  // afterwards makes its hole.
  c.Art(3, 9, {"aaaaaaaaaa", " aaaaaaaa ", "  aaaaaa  ", "   aaaa   ", "    aa    "}, "a", {kRed});
  c.Disc(8, 6, 2, kWhite);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawOrganization() {
  IconCanvas c;
  c.Fill(2, 2, 13, 15, kLightGrey);
  c.Fill(2, 2, 13, 3, kDarkGrey);
  for (int y = 5; y <= 11; y += 3)
    for (int x = 4; x <= 10; x += 3) c.Fill(x, y, x + 1, y + 1, kLightBlue);
  c.Fill(7, 13, 8, 15, kBrown);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawOrgUnit() {
  IconCanvas c;
  c.Fill(1, 3, 6, 4, kDarkYellow);
  c.Fill(1, 5, 14, 13, kYellow);
  c.Fill(1, 5, 14, 5, kDarkYellow);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawDomain() {
  IconCanvas c;
  c.Disc(8, 8, 6.8, kBlue);
  c.Art(3, 3, {"  gg      ", " ggggg    ", " gggg   g ", "  ggg  ggg", "   g   gg ", "       g  ",
               "   gg     ", "   ggg    "},
        "g", {kGreen});
  c.Outline(kRim);
  return c;
}

IconCanvas DrawPerson(Color shirt, bool tie, Badge badge) {
  IconCanvas c;
  Figure(c, 8, 1, 1.0, shirt);
  if (tie) {
    c.Fill(7, 9, 8, 9, kRed);
    c.Fill(7, 10, 8, 13, kRed);
    c.Fill(6, 9, 6, 9, kWhite);
    c.Fill(9, 9, 9, 9, kWhite);
  }
  c.Outline(kRim);
  // The badge goes on after the rim, so its square covers the rim in that corner.
  DrawBadge(c, badge);
  return c;
}

IconCanvas DrawGroup() {
  IconCanvas c;
  Figure(c, 10.5, 0, 0.8, kBlue);
  c.Outline(kRim);
  // The front figure is drawn after the back one is outlined. The second Outline then rims only
  // the front figure's new edges, because it changes clear pixels only.
  Figure(c, 5.5, 4, 0.8, kGreen);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawWorkstation() {
  IconCanvas c;
  Monitor(c, 3, 1, kBlue);
  c.Fill(1, 12, 14, 14, kLightGrey);
  for (int x = 2; x <= 13; x += 2) c.Pixel(x, 13, kDarkGrey);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawWorkstationGroup(bool zen) {
  IconCanvas c;
  Monitor(c, 6, 0, kBlue);
  c.Outline(kRim);
  Monitor(c, 0, 5, zen ? kRed : kGreen);
  // A white "Z" on the red screen of the front monitor.
  if (zen) c.Art(2, 7, {"aaaa", "  a ", " a  ", "aaaa"}, "a", {kWhite});
  c.Outline(kRim);
  return c;
}

IconCanvas DrawAlias() {
  IconCanvas c;
  c.Fill(3, 1, 12, 14, kWhite);
  c.Art(4, 5, {"     aaaa ", "   aa  aaa", "  a    aa ", " a     a  ", " a        ", " a        "},
        "a", {kBlue});
  c.Outline(kRim);
  return c;
}

IconCanvas DrawVolume() {
  IconCanvas c;
  c.Art(1, 1,
        {"    bbbbbb    ", "  bbbbbbbbbb  ", " bbbbbbbbbbbb ", " abbbbbbbbbba ", " aaabbbbbbaaa ",
         " aaaaaaaaaaaa ", " aaaaaaaaaaaa ", " aaaaaaaaaaaa ", " aaaaaaaaaaaa ", " aaaaaaaaaaga ",
         " aaaaaaaaaaaa ", "  aaaaaaaaaa  ", "    aaaaaa    "},
        "abg", {kGrey, kLightGrey, kGreen});
  c.Outline(kRim);
  return c;
}

IconCanvas DrawServer(Color front) {
  IconCanvas c;
  c.Fill(4, 1, 11, 14, front);
  for (int y = 3; y <= 7; y += 2) c.Fill(5, y, 10, y, kDarkGrey);
  c.Pixel(6, 11, kGreen);
  c.Pixel(8, 11, kYellow);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawTreeRoot() {
  IconCanvas c;
  c.Fill(7, 10, 8, 14, kBrown);
  c.Disc(8, 5.5, 5, kGreen);
  c.Disc(5, 8, 3, kDarkGreen);
  c.Disc(11, 8, 3, kDarkGreen);
  c.Fill(4, 14, 11, 14, kBrown);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawUnknown(bool page) {
  IconCanvas c;
  if (page)
    c.Fill(3, 1, 12, 14, kWhite);
  else
    c.Fill(2, 2, 13, 13, kGrey);
  c.Art(5, 3, {" aaaa ", "aa  aa", "    aa", "   aa ", "  aa  ", "  aa  ", "      ", "  aa  "}, "a",
        {page ? kRed : kWhite});
  c.Outline(kRim);
  return c;
}

IconCanvas DrawPrinter() {
  IconCanvas c;
  c.Fill(4, 1, 11, 5, kWhite);
  c.Fill(1, 6, 14, 11, kGrey);
  c.Fill(4, 10, 11, 14, kWhite);
  c.Pixel(12, 7, kGreen);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawQueue(bool print) {
  IconCanvas c;
  // Three sheets, each 2 pixels right and 4 down from the one before. The last one drawn (i=2, x
  // 5..13, y 9..12) is white and lies on top.
  for (int i = 0; i < 3; ++i) c.Fill(1 + 2 * i, 1 + 4 * i, 9 + 2 * i, 4 + 4 * i, i == 2 ? kWhite : kLightGrey);
  c.Outline(kRim);
  if (!print) return c;
  // Clears the lower left corner, rim included, so that the small printer stands apart. It is then
  // outlined in the second pass.
  c.Fill(0, 9, 6, 15, kClear);
  c.Fill(1, 11, 5, 14, kGrey);
  c.Fill(2, 10, 4, 10, kWhite);
  c.Pixel(4, 12, kGreen);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawProfile() {
  IconCanvas c;
  c.Fill(2, 1, 13, 14, kLightBlue);
  Figure(c, 8, 3, 0.7, kBlue);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawDirectoryMap() {
  IconCanvas c;
  c.Fill(1, 3, 6, 4, kDarkYellow);
  c.Fill(1, 5, 14, 13, kYellow);
  c.Art(6, 6, {"  a  ", " aaa ", "aaaaa", "  a  ", "  a  "}, "a", {kBlue});
  c.Outline(kRim);
  return c;
}

IconCanvas DrawTemplate() {
  IconCanvas c;
  c.Fill(3, 1, 12, 14, kWhite);
  Figure(c, 8, 3, 0.7, kLightGrey);
  for (int x = 3; x <= 12; x += 2) {
    c.Pixel(x, 1, kGrey);
    c.Pixel(x, 14, kGrey);
  }
  c.Outline(kRim);
  return c;
}

IconCanvas DrawComputer() {
  IconCanvas c;
  Monitor(c, 1, 2, kLightBlue);
  c.Fill(12, 3, 15, 14, kLightGrey);
  c.Pixel(13, 5, kGreen);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawBadgeAlone(Badge badge) {
  IconCanvas c;
  IconCanvas b;
  DrawBadge(b, badge);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) c.Pixel(x - 4, y - 4, b.At(x, y));
  return c;
}

IconCanvas DrawKey() { return DrawMetalKey(kYellow); }

IconCanvas DrawMetalKey(Color metal) {
  IconCanvas c;
  c.Disc(4.5, 8, 3.5, metal);
  // The clear disc punches the hole in the key's ring before the outline, so the hole gets a rim
  // too.
  c.Disc(4.5, 8, 1.2, kClear);
  c.Fill(8, 7, 15, 8, metal);
  c.Fill(12, 9, 12, 10, metal);
  c.Fill(14, 9, 14, 11, metal);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawShadowKey() {
  IconCanvas c = DrawMetalKey(kGrey);
  // The dark bar is drawn after the key's outline, so it has no rim.
  c.Fill(1, 13, 14, 14, kDarkGrey);
  return c;
}

IconCanvas DrawDomainComponent() {
  IconCanvas c;
  c.Disc(6, 6, 5, kBlue);
  c.Art(3, 2, {" gg  ", "gggg ", " ggg ", "  g  "}, "g", {kGreen});
  c.Fill(10, 11, 15, 15, kWhite);
  c.Fill(12, 12, 13, 14, kBlue);
  c.Outline(kRim);
  return c;
}

IconCanvas DrawResource() {
  IconCanvas c;
  c.Art(1, 1,
        {"    aaaaaa    ", "  aaaaaaaaaa  ", "aaaaaaaaaaaaaa", "bbbbbbbccccccc", "bbbbbbbccccccc",
         "bbbbbbbccccccc", "bbbbbbbccccccc", "bbbbbbbccccccc", "bbbbbbbccccccc", "bbbbbbbccccccc",
         "  bbbbbcccc   ", "    bbbcc     "},
        "abc", {kYellow, kDarkYellow, kBrown});
  c.Outline(kRim);
  return c;
}

IconCanvas DrawRole() {
  IconCanvas c = DrawPerson(kDarkGrey, false, Badge::None);
  // A yellow plus over the lower right of the figure, at 9..11.
  c.Art(9, 9, {" a ", "aaa", " a "}, "a", {kYellow});
  return c;
}

IconCanvas DrawPosixGroup() {
  IconCanvas c = DrawGroup();
  // Clears 7..15 but copies back only 8..15. This leaves a clear row and column between the group
  // and the badge.
  c.Fill(7, 7, 15, 15, kClear);
  IconCanvas badge;
  DrawBadge(badge, Badge::Posix);
  for (int y = 8; y < kIconSize; ++y)
    for (int x = 8; x < kIconSize; ++x) c.Pixel(x, y, badge.At(x, y));
  return c;
}

}  // namespace corvane

/*
 * Checks the fixed-width label that MarkerLabel gives each marker from 0 to 4 and its empty label
 * outside that range, and the line VerboseLine builds from three blanks, that label and a name.
 */
#include "cli/MarkerLabels.h"

#include <gtest/gtest.h>

namespace {

TEST(MarkerLabel, GivesTheLabelOfEachMarker) {
  const std::pair<int, std::string> cases[] = {
      {0, "Ok   "}, {1, "Rem   "}, {2, "Add   "}, {3, "Excl  "}, {4, "Incl  "}, {5, ""}, {-1, ""}};
  for (const auto& [marker, label] : cases) EXPECT_EQ(MarkerLabel(marker), label) << marker;
}

TEST(VerboseLine, IsThreeBlanksLabelAndName) {
  EXPECT_EQ(VerboseLine(0, "anna.sales.corp"), "   Ok   anna.sales.corp");
  EXPECT_EQ(VerboseLine(3, "bob.corp"), "   Excl  bob.corp");
  // The "Ok" line is one character shorter than the others.
  EXPECT_EQ(VerboseLine(2, "x").size(), VerboseLine(0, "x").size() + 1);
}

}  // namespace

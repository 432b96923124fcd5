// Tree files as the damage and upgrade tests see them: bytes, SQL answers
// past the store's own layer, and the members' three sides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/FileBytes.h"

using Lines = std::vector<std::string>;

/// Users in the unit Big of BigUnitLdif.
constexpr int kBigUsers = 1500;

/// The unit Big: kBigUsers users, every other one a manager, and the group
/// BigManagers (Sync, the managers of Big) whose members are every fourth
/// user and the one after it: a run keeps, removes and adds a quarter each.
std::string BigUnitLdif();

/// The answer of sql on the file, one line per row, columns joined by
/// blanks, read through SQLite's own file layer (which ignores checksums).
Lines Query(const std::string& path, const std::string& sql);

/// Member pairs (group, user) on one side that another side lacks: the
/// group's "Member" against the user's "Group Membership" and "Security
/// Equals" to a group, both ways. Empty when every member has all three sides.
Lines HalfMembers(const std::string& path);

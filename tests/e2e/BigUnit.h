// The tree of the damage and upgrade tests: the unit Big beside the small tree CORP.
#pragma once

#include <string>

/// Users in the unit Big of BigUnitLdif.
constexpr int kBigUsers = 1500;

/// The unit Big: kBigUsers users, every other one a manager, and the group
/// BigManagers (Sync, the managers of Big) whose members are every fourth
/// user and the one after it: a run keeps, removes and adds a quarter each.
std::string BigUnitLdif();

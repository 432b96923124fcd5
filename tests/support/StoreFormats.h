// Tree stores as the earlier formats of the store left them (platform/client/Store.h),
// made from a store of this build, for the tests of their upgrade.
#pragma once

#include <string>

/// Every object's classes become rows, and the objects lose the column
/// that marks an implied chain: the store at path is of format 3.
void StoreEveryClassAsARow(const std::string& path);

/// Gives the store at path the layout of format 1 to 4 (4: as it is) and
/// takes the checksums out of its pages, as a build before them made it.
/// No program may have it open.
void MakeEarlierFormat(const std::string& path, int format);

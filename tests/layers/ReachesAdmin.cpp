// Compiled with the usage of one layer's library: the client stand-in's
// administration must not be within its reach.
#include "platform/client/DirClientAdmin.h"

std::string ReachedHome() { return dirclient::HomeFolder(); }

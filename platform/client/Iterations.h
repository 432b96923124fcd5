// Iterations over results larger than one reply.
#pragma once

#include <functional>

#include "platform/client/State.h"

namespace dirclient {

/// With *iter == -1, build makes the whole result (its code ends the call when
/// not 0); otherwise the iteration *iter continues, whatever the call's other
/// arguments say. The next batch goes into reply; *iter becomes -1 after the
/// last batch (the state is freed then) and the iteration's handle before.
int32_t Iterate(uint32_t operation, TIterHandle* iter, PDirBuf reply, const std::function<int32_t(Pending&)>& build);

}  // namespace dirclient

/*
 * Builds a result once, then hands it out in reply-sized batches, keeping the unsent rest in the
 * shared state under a new handle until a later call sends the last batch.
 */
#include "platform/client/Iterations.h"

namespace dirclient {

int32_t Iterate(uint32_t operation, TIterHandle* iter, PDirBuf reply, const std::function<int32_t(Pending&)>& build) {
  State& st = TheState();
  if (!iter || !ValidBuffer(reply)) return DERR_INVALID_HANDLE;
  if (*iter == -1) {
    Pending p;
    if (int32_t rc = build(p)) {
      reply->reply.failure = rc;
      return rc;
    }
    // A result that fits in one batch stores nothing and leaves *iter at -1.
    if (FillBatch(p, reply->size, reply->reply)) return 0;
    TIterHandle h = st.nextIteration++;
    // After overflow, numbering restarts at 1, so later handles stay positive and never equal -1.
    if (st.nextIteration <= 0) st.nextIteration = 1;
    st.iterations[h] = Iteration{operation, std::move(p)};
    *iter = h;
    return 0;
  }
  auto it = st.iterations.find(*iter);
  if (it == st.iterations.end()) return DERR_INVALID_ITERATION;
  if (FillBatch(it->second.pending, reply->size, reply->reply)) {
    st.iterations.erase(it);
    *iter = -1;
  }
  return 0;
}

}  // namespace dirclient

#include "sibgroups/estimator_context.h"

#include "shell/workspace.h"

namespace tarnwell {

EstimatorContext::EstimatorContext(const EstimatorSettings& s, Workspace* w)
    : settings(s), compat(s.compat()), ws(w) {
    const int32_t tree_memory = w ? w->limits.tree_memory : MemoryLimits{}.tree_memory;
    tree.capacity = static_cast<int64_t>(tree_memory) * kNodesPerTreeMegabyte;
}

ProgressModel* EstimatorContext::progress() const { return ws ? &ws->progress : nullptr; }

void EstimatorContext::cancel_check() {
    if (ws) ws->cancel_check();
}

void EstimatorContext::append_line(const std::string& line) {
    if (ws) ws->append_line(line);
}

}  // namespace tarnwell

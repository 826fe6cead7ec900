// Everything one construction needs, in one object: tree store, KRT work
// arrays, term tables, scratch. One per worker; nothing is program-wide.
#pragma once
#include "sibgroups/estimator_settings.h"
#include "sibgroups/group_records.h"
#include "sibgroups/locus_tree.h"

namespace tarnwell {

class Workspace;
class ProgressModel;

class EstimatorContext {
public:
    // ws may be null: no progress, no cancel, no Output Grid, no memo.
    EstimatorContext(const EstimatorSettings& s, Workspace* ws);

    EstimatorSettings settings;
    CompatOptions compat;
    Workspace* ws;

    PartitionList partition_list;
    KrtStore krt_store;
    ListBookkeeping lists;
    TermTables terms;
    ClassSlots slots;
    TreeStore tree;
    CompatScratch compat_scratch;
    KrtStoreIndex krt_index;
    GroupScratch group_scratch;

    // The workspace's progress model, or null.
    ProgressModel* progress() const;
    // The workspace's cancel check; nothing without a workspace.
    void cancel_check();
    // Appends to the Output Memo when there is a workspace.
    void append_line(const std::string& line);
};

}  // namespace tarnwell

// The options an estimate reads, taken from the panel once per job so that the
// hot code never touches the panel and several estimates can run at once.
#pragma once
#include <string>

#include "partition/compatibility.h"

namespace tarnwell {

class PanelModel;

// The items of "Select Enumeration Algorithm", in their order on the panel.
enum class Algorithm { KrtG = 0, KrtT = 1, KrtMG = 2 };
Algorithm algorithm_of_choice(int choice);

struct EstimatorSettings {
    int task = 0;       // zero-based
    Algorithm algorithm = Algorithm::KrtG;
    bool use_missing_value = false;
    std::string missing_value_code = "999";
    bool use_suggested_settings = true;
    std::string minimum_krt_size = "3";
    std::string number_of_krt_iterations = "1";
    std::string min_krt_size_increment = "5";
    bool unlimited_triplet_iterations = true;
    std::string maximum_triplet_iterations = "100";
    std::string maximum_partition_list_size = "3000";
    std::string max_sib_size_for_full_search = "10";
    std::string max_krt = "3000";  // the "System" box
    int reduced_search_deletion = 1;
    std::string number_of_error_iterations = "0";
    std::string maximum_errors_per_locus = "0";

    static EstimatorSettings from_panel(const PanelModel& panel);
    // Converts the code when the box is on (EConvertError for a bad text).
    CompatOptions compat() const;
};

}  // namespace tarnwell

// What to change in the Genotype Chart or its ranges when a job could not read
// it: said to a batch user beside the job's own message.
#pragma once
#include <optional>
#include <string>

namespace tarnwell {

class Workspace;

// The first fault the genotype table would meet, as advice: an empty chart, an
// empty cell or a range past the data, a header row, a label column inside the
// genotype columns. Nothing when the chart and its ranges can be read.
std::optional<std::string> genotype_chart_hint(const Workspace& ws);

}  // namespace tarnwell

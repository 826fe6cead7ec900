// Chart grid commands and the rules that run when chart controls change.
#pragma once
#include <string>

namespace tarnwell {

class Workspace;

// Hooks the size rules and the range-box rule onto the panel model.
void install_chart_rules(Workspace& ws);

void relabel_genotype_chart(Workspace& ws);
void relabel_allele_chart(Workspace& ws);
// grid_name "GenotypeGrid" or "AlleleFrequencyGrid"; with confirmation the
// question goes through ws.confirm.
void clear_chart(Workspace& ws, const std::string& grid_name, bool with_confirmation);
void rotate_genotype_chart(Workspace& ws);
void rotate_allele_chart(Workspace& ws);

// Typed-text filters the window applies to each edit.
std::string digits_filter(const std::string& text);
std::string number_filter(const std::string& text);

}  // namespace tarnwell

#include "charts/chart_rules.h"

#include "shell/workspace.h"

namespace tarnwell {

// Placeholder bodies; the charts work fills these in.
void install_chart_rules(Workspace&) {}
void relabel_genotype_chart(Workspace&) {}
void relabel_allele_chart(Workspace&) {}
void clear_chart(Workspace&, const std::string&, bool) {}
void rotate_genotype_chart(Workspace&) {}
void rotate_allele_chart(Workspace&) {}
std::string digits_filter(const std::string& text) { return text; }
std::string number_filter(const std::string& text) { return text; }

}  // namespace tarnwell

// A failed job's message as the window shows it: the job's own words, then
// what to change where the words alone leave the user guessing, and the cell
// a message names, to be selected in its grid.
#pragma once
#include <QPoint>
#include <QString>
#include <optional>

namespace tarnwell {

class Workspace;

struct JobErrorView {
    QString text;
    // (data column, data row) of the Genotype Chart, both from 1.
    std::optional<QPoint> genotype_cell;
};

JobErrorView explain_job_error(const Workspace& ws, const QString& message);

}  // namespace tarnwell

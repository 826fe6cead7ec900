/*
 * Sorts a genotype file into one of four kinds by reading its first lines, then hands it to the
 * reader for that kind. Opening and importing both go through genotype_file_kind, but opening
 * singles out GENEPOP alone and reads the other kinds as a chart, while importing has a reader for
 * each. The reading runs inside run_command, whose result decides whether the file joins the
 * recent files. Opening then looks at the chart just read, so that a first column of labels can be
 * set apart from the genotypes.
 */
#include "gui/chart_opening.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <optional>
#include <string>

#include "charts/chart_files.h"
#include "charts/chart_import.h"
#include "charts/chart_rules.h"
#include "gui/dialogs.h"
#include "gui/window_settings.h"
#include "jobs/workspace.h"

namespace tarnwell {

namespace {

// A genotype code: digits with at most one point, as the number filter keeps.
bool is_number(const std::string& text) {
    // A minus is let through in first place. "-", "." and the empty text hold no digit and so are
    // not numbers, while "-1" and "12.5" are.
    bool digit = false, point = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else if (c == '-' && i == 0) {
        } else {
            return false;
        }
    }
    return digit;
}

// How many lines after the title are searched for a Pop line, so that a long table is not read to
// its end just to learn its kind.
constexpr int kLinesLooked = 500;

}  // namespace

namespace {

// PLINK's --recode A header, or a COLONY .DAT file's start: its third and
// fourth lines (comments after "!" aside) a count each, with comments or the
// .dat name to tell it from a chart.
std::optional<GenotypeFileKind> other_program_kind(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
    QTextStream in(&file);
    QStringList lines;
    bool comments = false;
    // Gathers the first four lines that still hold text once comments are cut. Blank and
    // comment-only lines do not count towards the four.
    while (lines.size() < 4 && !in.atEnd()) {
        QString line = in.readLine();
        if (lines.isEmpty() && line.startsWith(QChar(0xFEFF))) line.remove(0, 1);
        const qsizetype bang = line.indexOf(QLatin1Char('!'));
        comments = comments || bang >= 0;
        // Without a "!" bang is -1, and left(-1) gives the whole line.
        line = line.left(bang).trimmed();
        if (!line.isEmpty()) lines << line;
    }
    if (lines.isEmpty()) return std::nullopt;
    const QStringList head = lines[0].toLower().split(QRegularExpression(QStringLiteral("\\s+")));
    // More than six names are asked for, so the header must have at least one column after the
    // fixed six.
    if (head.size() > 6 &&
        head.mid(0, 6) == QStringList({"fid", "iid", "pat", "mat", "sex", "phenotype"}))
        return GenotypeFileKind::SnpMatrix;
    const QRegularExpression count(QStringLiteral("^[0-9]+$"));
    if (lines.size() == 4 && count.match(lines[2]).hasMatch() &&
        count.match(lines[3]).hasMatch() &&
        (comments || path.endsWith(QStringLiteral(".dat"), Qt::CaseInsensitive)))
        return GenotypeFileKind::Colony;
    return std::nullopt;
}

}  // namespace

// The PLINK and COLONY tests come first, and the Pop search runs when neither matches. A file that
// cannot be opened counts as a table; no error is raised here.
GenotypeFileKind genotype_file_kind(const QString& path) {
    if (const auto kind = other_program_kind(path)) return *kind;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return GenotypeFileKind::Table;
    QTextStream in(&file);
    in.readLine();  // the title may say anything
    for (int n = 0; n < kLinesLooked && !in.atEnd(); ++n) {
        const QString line = in.readLine().trimmed();
        if (line.compare(QLatin1String("pop"), Qt::CaseInsensitive) == 0 ||
            line.compare(QLatin1String("pop,"), Qt::CaseInsensitive) == 0)
            return GenotypeFileKind::Genepop;
    }
    return GenotypeFileKind::Table;
}

bool first_column_holds_labels(const Workspace& ws) {
    const GridModel& g = ws.genotype_chart;
    // Column 0 and row 0 hold the headings, so data starts at 1. Two data columns are needed, or
    // no genotypes would be left after the labels.
    if (g.col_count() < 3) return false;
    for (int r = 1; r < g.row_count(); ++r) {
        const std::string& cell = g.cell(1, r);
        if (!cell.empty() && !is_number(cell)) return true;
    }
    return false;
}

bool open_genotype_file(Workspace& ws, QWidget* parent, const QString& path) {
    // Decided before the chart changes. A SNP matrix or COLONY file is opened as a chart here;
    // their importers are reached through import_genotype_file.
    const bool genepop = genotype_file_kind(path) == GenotypeFileKind::Genepop;
    const std::string file = path.toStdString();
    const bool opened = run_command(parent, [&] {
        if (genepop)
            import_genepop(ws, file);
        else
            open_genotype_chart(ws, file);
    });
    if (!opened) return false;
    window_settings::add_recent_file(path);
    if (genepop || !first_column_holds_labels(ws)) return true;
    // Open takes every column as genotypes; a label column then fails at Go.
    PanelModel& p = ws.panel;
    // The end of the genotype range stays as it is and is read for the question alone: a range of
    // 1 to 12 becomes 2 to 12.
    const std::string last = p.text(Opt::GenotypesInColumnsTo);
    if (ask_yes_no(parent, QStringLiteral("The first column of %1 holds labels, not alleles. "
                                          "Set \"Indiv labels in columns\" to 1 to 1 and "
                                          "\"Genotypes in columns\" to 2 to %2?")
                               .arg(QFileInfo(path).fileName(), QString::fromStdString(last)))) {
        p.set_text(Opt::IndivLabelsInColumnsFrom, "1");
        p.set_text(Opt::IndivLabelsInColumnsTo, "1");
        p.set_text(Opt::GenotypesInColumnsFrom, "2");
        // Comes after all three ranges are set, so the chart is relabelled once from the finished
        // settings.
        relabel_genotype_chart(ws);
    }
    // Declining the offer still counts as success, since the file has been read.
    return true;
}

bool import_genotype_file(Workspace& ws, QWidget* parent, const QString& path) {
    const GenotypeFileKind kind = genotype_file_kind(path);
    const std::string file = path.toStdString();
    const bool imported = run_command(parent, [&] {
        switch (kind) {
            case GenotypeFileKind::Genepop:
                import_genepop(ws, file);
                break;
            case GenotypeFileKind::SnpMatrix:
                import_snp_matrix(ws, file);
                break;
            case GenotypeFileKind::Colony:
                import_colony(ws, file);
                break;
            case GenotypeFileKind::Table:
                import_table(ws, file);
                break;
        }
    });
    if (imported) window_settings::add_recent_file(path);
    return imported;
}

}  // namespace tarnwell

/*
 * Turns a failed job's message into what the window shows, adding advice drawn from the panel's
 * present settings. The message is matched against three known forms, each with its own advice: a
 * bad column definition, a number that is not a valid integer, and a bad genotype cell. If none of
 * them yields advice, a general chart hint may be used. The job's own words stay first, and an
 * unknown message passes through unchanged.
 */
#include "gui/job_messages.h"

#include <QRegularExpression>
#include <string>

#include "charts/genotype_table.h"
#include "jobs/workspace.h"
#include "script/chart_hints.h"
#include "shell/option_table.h"
#include "shell/tokens.h"

namespace tarnwell {

namespace {

QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::optional<long long> whole(const std::string& text) {
    // At most nine digits, so that stoll cannot overflow and the sums made from the result stay
    // small. Anything longer, or not a plain number, counts as unset.
    if (!is_nonnegative_integer(text) || text.size() > 9) return std::nullopt;
    return std::stoll(text);
}

// The odd or unset genotype column range, with the range that would do.
QString column_range_advice(const Workspace& ws) {
    const PanelModel& p = ws.panel;
    const std::optional<long long> a = whole(p.text(Opt::GenotypesInColumnsFrom));
    const std::optional<long long> b = whole(p.text(Opt::GenotypesInColumnsTo));
    // No advice for an unset, zero or reversed range, nor below for an even count.
    if (!a || !b || *a == 0 || *b < *a) return {};
    const long long count = *b - *a + 1;
    if (count % 2 == 0) return {};
    // For 3 to 9, which takes 7 columns, the advice is 4 to 9 or 3 to 8. For 1 to 9 it is 2 to 9,
    // with column 1 as the labels, or 1 to 8.
    QString text = QStringLiteral(
                       "\"Genotypes in columns\" %1 to %2 takes %3 columns, an odd "
                       "number: each locus needs two. Set it to %4 to %2")
                       .arg(*a)
                       .arg(*b)
                       .arg(count)
                       .arg(*a + 1);
    text += *a == 1 ? QStringLiteral(
                          " and \"Indiv labels in columns\" to 1 to 1 if column 1 "
                          "holds labels, or to 1 to %1.")
                          .arg(*b - 1)
                    : QStringLiteral(", or to %1 to %2.").arg(*a).arg(*b - 1);
    return text;
}

}  // namespace

JobErrorView explain_job_error(const Workspace& ws, const QString& message) {
    JobErrorView view{message, std::nullopt};
    QString advice;
    static const QRegularExpression too_large(
        QStringLiteral("^'(.*)' is not a valid integer value$"));
    static const QRegularExpression bad_cell(
        QStringLiteral("^Invalid integer in row (\\d+) column (\\d+)$"));
    if (message == QLatin1String("Invalid integer in column definition")) {
        advice = column_range_advice(ws);
    } else if (const QRegularExpressionMatch m = too_large.match(message); m.hasMatch()) {
        // Name the boxes that hold the number.
        QStringList fields;
        for (const OptionInfo& info : option_table()) {
            if (info.kind != OptKind::Text || info.caption.empty()) continue;
            // Several boxes can hold the same number, and the message does not say which one
            // failed, so every match is named. Both sides are trimmed, as blanks around the number
            // do not matter here.
            if (QString::fromStdString(trim(ws.panel.text(info.id))) == m.captured(1).trimmed())
                fields << QLatin1Char('"') + qs(info.caption).trimmed() + QLatin1Char('"');
        }
        // The seed's text counts only while its box is checked.
        if (ws.panel.checked(Opt::SpecifyRandomSeed) &&
            QString::fromStdString(trim(ws.panel.text(Opt::RandomSeedText))) ==
                m.captured(1).trimmed())
            fields << QStringLiteral("the random seed");
        if (!fields.isEmpty())
            advice = QStringLiteral(
                         "It is the value of %1; whole numbers there go from "
                         "-2147483648 to 2147483647.")
                         .arg(fields.join(QStringLiteral(", ")));
    } else if (const QRegularExpressionMatch m = bad_cell.match(message); m.hasMatch()) {
        // "row" counts the individuals from the first genotype row.
        const std::optional<long long> first = whole(ws.panel.text(Opt::GenotypesInRowsFrom));
        if (first) {
            // With genotypes from chart row 3, the message's row 2 is chart row 3 + 2 - 1 = 4.
            const long long row = *first + m.captured(1).toLongLong() - 1;
            view.genotype_cell = QPoint(m.captured(2).toInt(), static_cast<int>(row));
            advice = QStringLiteral("The cell is selected in the Genotype Chart (chart row %1).")
                         .arg(row);
        }
    }
    // The general hint is a last resort: it gives way to the advice above and is used only for
    // messages about integers or the row range.
    if (advice.isEmpty())
        if (const std::optional<std::string> hint = genotype_chart_hint(ws);
            hint && (message.startsWith(QLatin1String("Invalid integer in")) ||
                     message.startsWith(QLatin1String(bad_row_range_message()))))
            advice = QString::fromStdString(*hint);
    if (!advice.isEmpty()) view.text += QStringLiteral("\n\n") + advice;
    return view;
}

}  // namespace tarnwell

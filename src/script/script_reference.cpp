/*
 * Makes the command reference from the command list, first as sections of rows and then as wrapped
 * plain text. script_reference() walks the list once, and row() takes the command's own texts, or
 * for an option the texts derived from its option table entry. The text form prints those same
 * rows, so both forms agree. What an option accepts is worded here for each argument form, apart
 * from the runner's tests, so a change to one of those tests needs a change here too.
 */
#include "script/script_reference.h"

#include <sstream>
#include <string_view>

#include "script/script_commands.h"

namespace tarnwell {

namespace {

std::string quote(std::string_view text) {
    // Parentheses make this a count and a character; braces would make a two-character string.
    std::string out(1, '"');
    out.append(text);
    out += '"';
    return out;
}

// The title is also the grouping key: script_reference() compares it with that of the section
// before, so commands that share a section must return the same text. The kind decides first, and
// option commands go on to the argument form.
std::string section_title(const ScriptCommand& c) {
    switch (c.kind) {
        case CommandKind::Comment:
        case CommandKind::Action:
        case CommandKind::Go:
            return "Commands without arguments (words after them are ignored)";
        case CommandKind::File:
            return "Commands with a file name";
        case CommandKind::SiblingSizes:
            return "Sibling group sizes";
        case CommandKind::Option:
            break;
    }
    switch (c.arg()) {
        case ScriptArg::Check:
            return "Check boxes";
        case ScriptArg::Positive:
            return "Number fields that need a number of at least 1";
        case ScriptArg::NonNegative:
            return "Number fields that accept 0";
        case ScriptArg::Decimal:
            return "Decimal number fields";
        case ScriptArg::Spin:
        case ScriptArg::Choice:
            return "Spin field and choices";
        default:
            return "Ranges";
    }
}

std::string control_name(const OptionInfo& o) {
    // A script_control text replaces the whole phrase, page included.
    if (!o.script_control.empty()) return std::string(o.script_control);
    std::string name = "the " + quote(o.caption);
    switch (o.script_arg) {
        case ScriptArg::Check:
            name += " check box";
            break;
        case ScriptArg::Spin:
            name += " spin field";
            break;
        case ScriptArg::Choice:
            name += " choice";
            break;
        case ScriptArg::Range:
        case ScriptArg::GenotypeColumns:
            name += " first and last fields";
            break;
        default:
            name += " field";
            break;
    }
    if (o.page == Page::GenotypeChart) name += " on the \"Genotype Chart\" page";
    if (o.page == Page::AlleleChart) name += " on the \"Allele Chart\" page";
    return name;
}

std::string accepts(const OptionInfo& o) {
    switch (o.script_arg) {
        case ScriptArg::Check:
            return "T or F; only the first letter counts, in either case (true, F, False)";
        case ScriptArg::Positive:
            return "a whole number of at least 1";
        case ScriptArg::NonNegative:
            return "a whole number, 0 or more";
        case ScriptArg::Decimal:
            return "a decimal number, 0 or more, with a point and no sign or exponent (0.01)";
        case ScriptArg::Spin:
            return "a whole number from " + std::to_string(o.min) + " to " + std::to_string(o.max);
        case ScriptArg::Choice: {
            // The script counts items from 1 and items[] from 0. The array must hold at least max
            // entries: A, B and C with max 3 give 1 to 3: "A", "B", "C".
            std::string out = "a whole number from 1 to " + std::to_string(o.max) + ":";
            for (int i = 0; i < o.max; ++i)
                out += (i ? ", " : " ") + quote(o.items[static_cast<size_t>(i)]);
            return out;
        }
        case ScriptArg::Range:
            return "whole numbers, 0 or more, with LAST not below FIRST; the word to in lower case";
        case ScriptArg::GenotypeColumns:
            return "whole numbers: FIRST at least 1, LAST above FIRST, an even number of columns "
                   "(two per locus); the word to in lower case";
        case ScriptArg::None:
            break;
    }
    return "";
}

std::string arguments(const ScriptCommand& c) {
    switch (c.kind) {
        case CommandKind::Comment:
            return "TEXT";
        case CommandKind::File:
            return "FILE";
        case CommandKind::SiblingSizes:
            return "N SIZE [SIZE ...]";
        case CommandKind::Option:
            break;
        // Action and Go: an empty form, which the text leaves out together with its blank.
        default:
            return "";
    }
    switch (c.arg()) {
        case ScriptArg::Check:
            return "T|F";
        case ScriptArg::Choice:
            return "ITEM";
        case ScriptArg::Range:
        case ScriptArg::GenotypeColumns:
            return "FIRST to LAST";
        default:
            return "NUMBER";
    }
}

// Gives a text that is not empty for every option, because script_reference_text() takes an empty
// default as the sign of a command that sets no control.
std::string default_value(const OptionInfo& o) {
    switch (o.script_arg) {
        case ScriptArg::Check:
            return o.default_text == "1" ? "on" : "off";
        case ScriptArg::Choice:
            // A Choice default is stored counted from 0, so 0 is shown as 1, the number a script
            // would use. stoi throws on text without a number, so such an option needs a numeric
            // default.
            return std::to_string(std::stoi(std::string(o.default_text)) + 1);
        case ScriptArg::Range:
        case ScriptArg::GenotypeColumns: {
            // The last field is the row after the first, the same rule as
            // ScriptCommand::last_field(), so the two rows must stay next to each other in the
            // table.
            const OptionInfo& last = option_info(static_cast<Opt>(static_cast<int>(o.id) + 1));
            return std::string(o.default_text) + " to " + std::string(last.default_text);
        }
        default:
            return o.default_text.empty() ? "set at start-up" : std::string(o.default_text);
    }
}

ReferenceRow row(const ScriptCommand& c) {
    ReferenceRow r;
    r.word = std::string(c.word);
    r.arguments = arguments(c);
    if (c.kind == CommandKind::Option) {
        const OptionInfo& o = option_info(c.field);
        r.accepts = accepts(o);
        r.sets = control_name(o);
        r.default_value = default_value(o);
    } else {
        r.accepts = std::string(c.accepts);
        r.sets = std::string(c.effect);
    }
    return r;
}

// Words of text, wrapped to width after the indent.
void wrap(std::ostringstream& os, const std::string& text, size_t indent, size_t width = 79) {
    std::istringstream words(text);
    std::string word;
    size_t column = 0;
    while (words >> word) {
        // At the start of a line column is 0, so the first word is put out whatever its length and
        // an overlong one makes no blank line. With indent 6 and column 70, a word of 8 letters
        // still fits (70 + 1 + 8 = 79) and one of 9 starts a new line.
        if (column > indent && column + 1 + word.size() > width) {
            os << "\n";
            column = 0;
        }
        if (column == 0) {
            os << std::string(indent, ' ');
            column = indent;
        } else {
            os << ' ';
            ++column;
        }
        os << word;
        column += word.size();
    }
    os << "\n";
}

}  // namespace

std::vector<ReferenceSection> script_reference() {
    std::vector<ReferenceSection> sections;
    for (const ScriptCommand& c : script_commands()) {
        const std::string title = section_title(c);
        // Only the last section is compared, so commands with one title must be adjacent in the
        // list or the title appears twice.
        if (sections.empty() || sections.back().title != title) sections.push_back({title, {}});
        sections.back().rows.push_back(row(c));
    }
    return sections;
}

std::string script_reference_text() {
    std::ostringstream os;
    os << "Script commands of tarnwell --batch SCRIPT\n\n";
    wrap(os,
         "A script holds one command per line: the command word, compared exactly (all lower "
         "case), then its arguments, separated by blanks or commas. Lines are trimmed and empty "
         "lines are skipped. Numbers are digits only and are set as written (007 stays 007). "
         "A refused line writes \">Problem with command: \" and its words to "
         "the Output Memo and the reason to standard error, and the next go then runs no job. "
         "docs/scripting.html has this table, the chart file format, the exit codes and worked "
         "examples.",
         0);
    for (const ReferenceSection& s : script_reference()) {
        os << "\n" << s.title << "\n";
        for (const ReferenceRow& r : s.rows) {
            os << "  " << r.word << (r.arguments.empty() ? "" : " " + r.arguments) << "\n";
            const bool option = !r.default_value.empty();
            wrap(os, option ? "sets " + r.sets + "; default " + r.default_value : r.sets, 6);
            if (!r.accepts.empty()) wrap(os, "accepts " + r.accepts, 6);
        }
    }
    return os.str();
}

}  // namespace tarnwell

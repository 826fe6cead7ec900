#!/usr/bin/env bash
# Writes the man page tarnwell.1 from the program's own --help and --version,
# so the page says what the program says:
#   bash scripts/manpage.sh build/tarnwell > docs/tarnwell.1
# A test checks that docs/tarnwell.1 is what this script makes.
set -euo pipefail
program="$1"
version=$("$program" --version | awk '{print $2}')
help=$("$program" --help)

# roff: a backslash is \e, and a line that starts with . or ' is not a request.
escape() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" -e 's/-/\\-/g'; }

# The help has the usage lines, then a blank line, then the description.
synopsis=$(printf '%s\n' "$help" | awk 'NF == 0 { exit } { print }' | sed -e 's/^Usage: //' -e 's/^       //')
body=$(printf '%s\n' "$help" | awk 'started { print } NF == 0 && !started { started = 1 }')

cat <<HEAD
.\\" Made by scripts/manpage.sh from tarnwell --help; do not edit by hand.
.TH TARNWELL 1 "" "tarnwell $version" "User Commands"
.SH NAME
tarnwell \\- estimate full\\-sibling partitions from multi\\-locus genotypes
.SH SYNOPSIS
.nf
HEAD
printf '%s\n' "$synopsis" | escape
cat <<'MID'
.fi
.SH DESCRIPTION
.nf
MID
printf '%s\n' "$body" | escape
cat <<'TAIL'
.fi
.SH FILES
.TP
.I /usr/share/doc/tarnwell/help.html
the help pages of the window
.TP
.I /usr/share/doc/tarnwell/scripting.html
the script commands, the chart file format, GENEPOP files and tables, the CSV
results, the exit codes and worked examples
.TP
.I /usr/share/doc/tarnwell/examples/
example charts and scripts; run them from that folder's parent, such as
.B tarnwell \-\-batch examples/estimate_example.txt
in a copy of it
.SH SEE ALSO
.B tarnwell \-\-help\-script
lists every script command.
TAIL

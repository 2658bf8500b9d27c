#!/usr/bin/env bash
# Writes the corvex(1) manual page from the tool's own help texts, so the two
# never disagree: `corvex --help` gives the synopsis and the command list,
# each `corvex COMMAND --help` a section of its own. The layout of a help
# text maps onto the page:
#   "usage: ..." and the lines indented under it   the synopsis (as written)
#   a line in column 0                              running text
#   "  TERM   TEXT" (two spaces in, two or more     an item: TERM, then TEXT
#     between), lines indented further              (continued)
#   an empty line                                   a new paragraph
# The page turns off hyphenation and justification, so its text read back
# (tests/release/manpage_test.sh) is the help text, word for word.
#
#   manpage.sh CORVEX DATE OUT     (DATE: YYYY-MM-DD, the release's date)
set -euo pipefail

if [[ $# -ne 3 ]]; then
  echo "usage: $0 CORVEX DATE OUT" >&2
  exit 2
fi
corvex=$1
date=$2
out=$3

version=$("$corvex" --version | sed -n 's/^corvex //p')
main_help=$("$corvex" --help)
# The commands: the lines of the list under "Commands:".
commands=$(printf '%s\n' "$main_help" | awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { exit }')
if [[ -z "$version" || -z "$commands" ]]; then
  echo "manpage: $corvex gave no version or no command list" >&2
  exit 1
fi

# One help text (standard input) as roff.
to_roff() {
  awk '
    function esc(s) {
      gsub(/\\/, "\\e", s)
      gsub(/-/, "\\-", s)
      if (s ~ /^[.\047]/) s = "\\&" s
      return s
    }
    function item(line,    term, text, n) {
      sub(/^  /, "", line)
      n = match(line, /  +/)
      if (n) { term = substr(line, 1, n - 1); text = substr(line, n + RLENGTH) } else { term = line; text = "" }
      # The name in bold, what follows it (a value to give) in italics.
      if (match(term, / /)) term = "\\fB" esc(substr(term, 1, RSTART - 1)) "\\fR \\fI" esc(substr(term, RSTART + 1)) "\\fR"
      else term = "\\fB" esc(term) "\\fR"
      print ".TP"
      print term
      if (text != "") print esc(text)
    }
    BEGIN { state = "text"; para = 0 }
    /^usage: / {
      print ".nf"
      sub(/^usage: /, "")
      print esc($0)
      state = "usage"
      next
    }
    # Continuation lines keep their alignment under the first.
    state == "usage" && /^ / { sub(/^       /, ""); print esc($0); next }
    state == "usage" { print ".fi"; state = "text" }
    /^$/ { if (state != "gap") { print ".PP"; state = "gap" } ; next }
    /^  [^ ]/ { item($0); state = "item"; next }
    state == "item" && /^    / { sub(/^ +/, ""); print esc($0); next }
    { if (state == "item") print ".PP"; print esc($0); state = "text" }
    END { if (state == "usage") print ".fi" }
  '
}

{
  echo ".\\\" The corvex(1) manual page, generated from corvex --help by manpage.sh."
  echo ".TH CORVEX 1 \"$date\" \"corvex $version\" \"User Commands\""
  echo ".nh"
  echo ".ad l"
  echo ".SH NAME"
  echo "corvex \\- load VST 3 plug\\-ins as a host does: show, render, check and measure them"
  echo ".SH SYNOPSIS"
  printf '%s\n' "$main_help" | sed -n '/^usage: /,/^$/p' | to_roff
  echo ".SH DESCRIPTION"
  printf '%s\n' "$main_help" | sed '/^usage: /,/^$/d' | to_roff
  for c in $commands; do
    echo ".SH \"CORVEX ${c^^}\""
    "$corvex" "$c" --help | to_roff
  done
  echo ".SH \"EXIT STATUS\""
  echo "0 when the command succeeded, 1 when it ran and failed (for \\fBvalidate\\fR: a check failed),"
  echo "2 when the command line was wrong."
  echo ".SH FILES"
  echo ".TP"
  echo ".I /usr/share/bash\\-completion/completions/corvex"
  echo "Completion of commands, options, class and parameter names in bash."
} >"$out"

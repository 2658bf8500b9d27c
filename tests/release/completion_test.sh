#!/usr/bin/env bash
# corvex's bash completion, driven in a fresh bash as readline would: each
# row sets the words of a command line and the word being completed, calls
# the completion function and compares what it offers (sorted) with the row.
#
#   completion_test.sh BASH_COMPLETION COMPLETION CORVEX BUNDLE
set -euo pipefail
abs() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")"); }
bash_completion=$(abs "$1")
completion=$(abs "$2")
corvex=$(abs "$3")
bundle=$(abs "$4")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Other.vst3" "$work/renders"
touch "$work/in.wav" "$work/take 2.wav" "$work/moves.txt"
ln -s "$bundle" "$work/Coilwarm.vst3"

cd "$work"
exec env -i HOME="$work" PATH="$(dirname "$corvex"):/usr/bin:/bin" LC_ALL=C \
  bash --norc --noprofile -c '
source "$1"
source "$2"
complete -p corvex | grep -q -- "-F _corvex corvex" || { echo "FAIL: complete -p corvex: $(complete -p corvex 2>&1)"; exit 1; }
failed=0 rows=0
# row EXPECTED WORD... : the last WORD is the one being completed.
row() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _corvex
  local got
  got=$(printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " " | sed "s/ $//")
  rows=$((rows + 1))
  if [[ "$got" != "$expected" ]]; then
    echo "FAIL: [$COMP_LINE] offers [$got], expected [$expected]"
    failed=1
  fi
}

# Commands and options, from the help texts.
row "--help --version analyze info render signal state validate" corvex ""
row "render" corvex re
row "--version" corvex --v
row "--json" corvex info --j
row "--save-state --set --state --strict --subtype" corvex render Coilwarm.vst3 in.wav out.wav --s
row "--class --decode --help" corvex state --
# Option values: listed alternatives, and those the option text lists.
row "aiff flac wav" corvex render Coilwarm.vst3 in.wav out.wav --format ""
row "pcm16 pcm24 pcm32 pcm8" corvex render Coilwarm.vst3 in.wav out.wav --subtype pcm
row "quick standard thorough" corvex validate Coilwarm.vst3 --level ""
row "" corvex render Coilwarm.vst3 in.wav out.wav --block ""
# Classes and parameter titles, from corvex info --json of the bundle on
# the line; names quoted for the shell.
row "Coilwarm\ \(Retained\ x64\) Coilwarm\ \(Retained\ x86\)" corvex render Coilwarm.vst3 in.wav out.wav --class "Coilwarm\ \(R"
row "Coilwarm (Isolating Transformer)" corvex analyze Coilwarm.vst3 --class "\"Coilwarm (I"
row "4" corvex validate Coilwarm.vst3 --class 4
row "DC\ Filter\ Freq.= Program=" corvex render Coilwarm.vst3 in.wav out.wav --set ""
row "Damping\ Freq\,=" corvex render Coilwarm.vst3 in.wav out.wav --class 2 --set D --set Da
row "" corvex render Coilwarm.vst3 in.wav out.wav --set Da
row "" corvex render Missing.vst3 in.wav out.wav --class ""
# File names where files go: folders for a bundle, files for audio, state
# and automation (as bash-completion offers them: readline quotes them and
# adds the slash).
row "Coilwarm.vst3 Other.vst3 renders" corvex info ""
row "in.wav" corvex render Coilwarm.vst3 i
row "take 2.wav" corvex render Coilwarm.vst3 in.wav t
row "moves.txt" corvex render Coilwarm.vst3 in.wav out.wav --automation m
row "renders" corvex render Coilwarm.vst3 in.wav --out-dir r
row "Coilwarm.vst3" corvex state --decode in.wav C
[[ $failed -eq 0 ]] && echo "completion: $rows command lines complete as expected"
exit $failed
' bash "$bash_completion" "$completion"

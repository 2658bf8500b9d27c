# bash completion for corvex. Installed as
# share/bash-completion/completions/corvex, where bash-completion loads it
# on the first completion of a corvex command line.
#
# Everything comes from the tool on the line, so completion follows the
# version installed: the commands from `corvex --help`, each command's
# options and the values they take from `corvex COMMAND --help` (its usage
# lines and option list), and the classes and parameter titles of the bundle
# given on the line from `corvex info --json BUNDLE`.

# The tool to ask: the one being completed when it names a program.
_corvex_tool() {
  local tool=${COMP_WORDS[0]}
  [[ $tool == "~/"* ]] && tool=$HOME/${tool#"~/"}
  if [[ $tool == */* && -x $tool ]] || type -P "$tool" >/dev/null 2>&1; then
    printf '%s\n' "$tool"
  else
    printf 'corvex\n'
  fi
}

# `corvex ARGS --help`, kept for the session (the tool's path is the key).
declare -gA _corvex_help_cache
_corvex_help() {  # TOOL [COMMAND]
  local key="$1|${2-}"
  if [[ -z ${_corvex_help_cache[$key]+set} ]]; then
    _corvex_help_cache[$key]=$("$1" ${2:+"$2"} --help 2>/dev/null)
  fi
  printf '%s\n' "${_corvex_help_cache[$key]}"
}

# Option lines of a command: "OPTION<TAB>VALUE" (VALUE empty for a flag,
# else the placeholder: NAME|INDEX, FILE, DIR, TITLE=VALUE, or the values
# themselves as a|b|c).
_corvex_options() {  # TOOL COMMAND
  _corvex_help "$1" "$2" | awk '
    function add(opt, value) {
      if (!(opt in seen)) { order[++n] = opt; seen[opt] = 1 }
      # Listed alternatives (wav|aiff|flac) beat a bare placeholder (F).
      if (value != "" && (vals[opt] == "" || (value ~ /[a-z]\|/ && vals[opt] !~ /[a-z]\|/))) vals[opt] = value
    }
    # The usage lines: "[--opt VALUE]", "[--flag]", "--opt VALUE".
    /^usage: / { usage = 1 }
    usage && /^$/ { usage = 0 }
    usage {
      line = $0
      while (match(line, /--[a-z0-9-]+( [^] [-]+)?/)) {
        tok = substr(line, RSTART, RLENGTH)
        line = substr(line, RSTART + RLENGTH)
        split(tok, w, " ")
        add(w[1], w[2])
      }
      next
    }
    # The option list: "  --opt VALUE   text"; a list "a, b, c or d" after
    # a colon in the text completes a value that the usage cut short (x|...).
    /^  -/ {
      term = $0; sub(/^  /, "", term); sub(/  .*/, "", term)
      text = $0; sub(/^  [^ ]+( [^ ]+)*  +/, "", text)
      split(term, w, " ")
      add(w[1], w[2])
      last = w[1]; desc[last] = text
      next
    }
    /^     / && last != "" { t = $0; sub(/^ +/, "", t); desc[last] = desc[last] " " t; next }
    { last = "" }
    END {
      for (i = 1; i <= n; i++) {
        o = order[i]; v = vals[o]
        if (v ~ /\|\.\.\.$/ && match(desc[o], /: [a-z0-9]+(, [a-z0-9]+)*( or [a-z0-9]+)?/)) {
          v = substr(desc[o], RSTART + 2, RLENGTH - 2)
          gsub(/, | or /, "|", v)
        }
        printf "%s\t%s\n", o, v
      }
    }'
}

# The positional operands of a command, from its first usage line
# (BUNDLE IN OUT; a last one ending in ... repeats).
_corvex_operands() {  # TOOL COMMAND
  _corvex_help "$1" "$2" | awk '
    /^usage: / {
      for (i = 4; i <= NF; i++) { if ($i ~ /^\[|^-/) break; printf "%s ", $i }
      exit
    }'
}

# Class names and parameter titles of a bundle, from `corvex info --json`:
# lines "class<TAB>INDEX<TAB>NAME<TAB>CATEGORY" and "param<TAB>INDEX<TAB>TITLE",
# kept for the session per bundle and its modification time.
declare -gA _corvex_info_cache
_corvex_bundle_info() {  # TOOL BUNDLE
  local key
  key="$2|$(stat -c %Y "$2" 2>/dev/null)"
  if [[ -z ${_corvex_info_cache[$key]+set} ]]; then
    _corvex_info_cache[$key]=$(timeout 10 "$1" info "$2" --json 2>/dev/null | awk '
      function str(s) { sub(/^"/, "", s); sub(/"$/, "", s); gsub(/\\"/, "\"", s); gsub(/\\\\/, "\\", s); return s }
      {
        line = $0
        while (match(line, /"(index|cid|category|name|title)": ("([^"\\]|\\.)*"|-?[0-9]+)/)) {
          pair = substr(line, RSTART, RLENGTH)
          line = substr(line, RSTART + RLENGTH)
          key = pair; sub(/":.*/, "", key); sub(/^"/, "", key)
          value = pair; sub(/^"[a-z]+": /, "", value)
          if (key == "index") index_ = value
          else if (key == "cid") { cls = index_; named = 0 }
          else if (key == "category" && cls != "") category[cls] = str(value)
          else if (key == "name" && cls != "" && !named) { name[cls] = str(value); named = 1; order[++n] = cls }
          else if (key == "title" && cls != "") printf "param\t%s\t%s\n", cls, str(value)
        }
      }
      END { for (i = 1; i <= n; i++) printf "class\t%s\t%s\t%s\n", order[i], name[order[i]], category[order[i]] }')
  fi
  printf '%s\n' "${_corvex_info_cache[$key]}"
}

# Offers WORDS (one a line) that begin with the current word, quoted for the
# shell as the word is (backslashes, or inside an open quote).
_corvex_offer() {  # WORDS [SUFFIX]
  local typed=$cur quote="" w
  case $typed in
    \"* | \'*) quote=${typed:0:1}; typed=${typed:1} ;;
    *) typed=${typed//\\/} ;;
  esac
  local IFS=$'\n'
  for w in $1; do
    [[ $w == "$typed"* ]] || continue
    if [[ -n $quote ]]; then
      COMPREPLY+=("$w${2-}")
    else
      COMPREPLY+=("$(printf '%q' "$w")${2-}")
    fi
  done
}

_corvex() {
  local cur prev words cword
  _init_completion -n = || return

  local tool
  tool=$(_corvex_tool)
  if ((cword == 1)); then
    COMPREPLY=($(compgen -W "$(_corvex_help "$tool" | awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }') --help --version" -- "$cur"))
    return
  fi
  local command=${words[1]}

  local -A takes
  local option value
  while IFS=$'\t' read -r option value; do
    [[ -n $option ]] && takes[$option]=$value
  done <<<"$(_corvex_options "$tool" "$command")"

  # The operands so far, the option values skipped; the bundle and the class
  # the line names.
  local -a operands=()
  local bundle="" class="" i word
  local -a names
  read -r -a names <<<"$(_corvex_operands "$tool" "$command")"
  for ((i = 2; i < cword; i++)); do
    word=${words[i]}
    if [[ $word == -* ]]; then
      if [[ -n ${takes[$word]} ]] && ((i + 1 < cword)); then
        [[ $word == --class ]] && class=${words[i + 1]}
        ((i++))
      fi
      continue
    fi
    operands+=("$word")
  done
  for i in "${!operands[@]}"; do
    if [[ ${names[i]-} == BUNDLE* ]]; then
      bundle=${operands[i]}
      [[ $bundle == "~/"* ]] && bundle=$HOME/${bundle#"~/"}
    fi
  done
  # Unquoted, as the tool will see it.
  class=${class//\\/}
  class=${class#[\"\']}
  class=${class%[\"\']}

  # A value for the option before the word.
  if [[ $prev == -* && -n ${takes[$prev]} ]]; then
    local kind=${takes[$prev]}
    case $kind in
      NAME\|INDEX)
        [[ -d $bundle ]] || return
        _corvex_offer "$(_corvex_bundle_info "$tool" "$bundle" | awk -F '\t' '$1 == "class" { print $3; print $2 }')"
        ;;
      TITLE=*)
        [[ -d $bundle ]] || return
        [[ $cur == *=* ]] && return  # the value: the plug-in's own text
        # The class --class names, else the first audio module class.
        _corvex_offer "$(_corvex_bundle_info "$tool" "$bundle" | awk -F '\t' -v want="$class" '
          $1 == "class" && (want == "" ? $4 == "Audio Module Class" : ($2 == want || $3 == want)) && chosen == "" { chosen = $2 }
          $1 == "param" { t[$2] = t[$2] $3 "\n" }
          END { printf "%s", t[chosen] }')" "="
        compopt -o nospace 2>/dev/null  # (not when called outside completion, as the tests do)
        ;;
      DIR) _filedir -d ;;
      *FILE* | IN* | OUT*) _filedir ;;
      *[a-z]\|*) COMPREPLY=($(compgen -W "${kind//|/ }" -- "$cur")) ;;
      *) ;;  # a number
    esac
    return
  fi

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "${!takes[*]}" -- "$cur"))
    return
  fi

  # An operand: a bundle is a folder, the others are files.
  local n=${#operands[@]}
  local name=${names[n]-}
  ((${#names[@]})) && [[ -z $name && ${names[-1]} == *... ]] && name=${names[-1]}
  case $name in
    BUNDLE*) _filedir -d ;;
    "") ;;
    *) _filedir ;;
  esac
}
complete -F _corvex corvex

#!/usr/bin/env bash
# Writes the bash completion of a program from its --help (CLI11's layout), so that a new
# option or a new value of an option is completed without a change here:
#   an option with a set of values ("TEXT:{a,b,c}") completes those values (the ones that
#     are single plain words: a caption with blanks is left to be typed);
#   an option with a number range ("[1 - 64]") completes the numbers from the lowest up to
#     the machine's core count (the useful ones), within the range;
#   any other option with a value, and the positional arguments, complete folder names;
#   a word starting with "-" completes the option names;
#   the first word also completes the subcommands (CLI11's "Subcommands:" section), and the
#   words after a subcommand complete file and folder names (its own --help tells the rest).
#   make-completion.sh NAME PROGRAM OUTPUT
set -euo pipefail
name=$1 program=$2 output=$3
help=$("$program" --help)

# One line per option with a value: "names<TAB>kind<TAB>argument", kind set, range or dir;
# then "opts<TAB>every option name" and "positional<TAB>yes|no".
table=$(awk '
  /^Positionals:/ { section = "positional"; next }
  /^Subcommands:/ { section = "subcommands"; next }
  section == "subcommands" && /^  [^ -]/ { split(substr($0, 3), word, " "); subcommands = subcommands " " word[1] }
  /^Options:/     { section = "options"; next }
  /^[^ ]/         { section = "" }
  section == "positional" && /^  [^ -]/ { positional = "yes" }
  section == "options" && /^  -/ {
    line = substr($0, 3)
    split(line, head, " ")
    names = head[1]
    rest = substr(line, length(names) + 1)
    type = ""
    if (rest ~ /^ [^ ]/) {
      type = substr(rest, 2)
      cut = index(type, "  ")
      if (cut > 0) type = substr(type, 1, cut - 1)
    }
    n = split(names, each, ",")
    for (i = 1; i <= n; i++) all = all " " each[i]
    if (type == "") next
    gsub(/,/, "|", names)
    if (match(type, /\{.*\}/)) {
      count = split(substr(type, RSTART + 1, RLENGTH - 2), values, ",")
      words = ""
      for (i = 1; i <= count; i++)
        if (values[i] ~ /^[A-Za-z0-9][-A-Za-z0-9.+_]*$/) words = words " " values[i]
      print names "\tset\t" substr(words, 2)
    } else if (match(type, /\[[0-9]+ - [0-9]+\]/)) {
      split(substr(type, RSTART + 1, RLENGTH - 2), bounds, " - ")
      print names "\trange\t" bounds[1] " " bounds[2]
    } else {
      print names "\tdir\t"
    }
  }
  END {
    print "opts\t" substr(all, 2)
    print "positional\t" (positional == "yes" ? "yes" : "no")
    print "subcommands\t" substr(subcommands, 2)
  }' <<<"$help")

function=_vesperline_complete_${name//[^A-Za-z0-9]/_}
options=$(awk -F '\t' '$1 == "opts" { print $2 }' <<<"$table")
positional=$(awk -F '\t' '$1 == "positional" { print $2 }' <<<"$table")
subcommands=$(awk -F '\t' '$1 == "subcommands" { print $2 }' <<<"$table")
[ -n "$options" ] || { echo "make-completion.sh: no options found in $program --help" >&2; exit 1; }

{
  echo "# bash completion for $name, made from \`$name --help\` at build time."
  echo "$function() {"
  echo '  local cur=${COMP_WORDS[COMP_CWORD]} prev='
  echo '  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}'
  echo '  COMPREPLY=()'
  if [ -n "$subcommands" ]; then
    echo '  if ((COMP_CWORD > 1)); then'
    echo "    case \${COMP_WORDS[1]} in $(tr ' ' '|' <<<"$subcommands"))"
    echo '      compopt -o filenames 2>/dev/null || true'
    echo '      mapfile -t COMPREPLY < <(compgen -f -- "$cur")'
    echo '      return 0 ;;'
    echo '    esac'
    echo '  fi'
    echo '  if ((COMP_CWORD == 1)) && [[ $cur != -* ]]; then'
    echo "    mapfile -t COMPREPLY < <(compgen -W '$subcommands' -- \"\$cur\")"
    echo '  fi'
  fi
  echo '  case $prev in'
  while IFS=$'\t' read -r names kind argument; do
    case $kind in
      set)
        echo "    $names)"
        echo "      mapfile -t COMPREPLY < <(compgen -W '$argument' -- \"\$cur\")"
        echo "      return 0 ;;" ;;
      range)
        read -r low high <<<"$argument"
        echo "    $names)"
        echo "      local top"
        echo "      top=\$(nproc 2>/dev/null || echo $low)"
        echo "      ((top > $high)) && top=$high"
        echo "      ((top < $low)) && top=$low"
        echo "      mapfile -t COMPREPLY < <(compgen -W \"\$(seq $low \"\$top\")\" -- \"\$cur\")"
        echo "      return 0 ;;" ;;
      dir)
        echo "    $names)"
        echo "      compopt -o filenames 2>/dev/null || true"
        echo "      mapfile -t COMPREPLY < <(compgen -d -- \"\$cur\")"
        echo "      return 0 ;;" ;;
    esac
  done < <(awk -F '\t' '$1 != "opts" && $1 != "positional" && $1 != "subcommands"' <<<"$table")
  echo '  esac'
  if [ "$positional" = yes ]; then
    echo '  if [[ $cur != -* ]]; then'
    echo '    compopt -o filenames 2>/dev/null || true'
    echo '    mapfile -t -O "${#COMPREPLY[@]}" COMPREPLY < <(compgen -d -- "$cur")'
    echo '    return 0'
    echo '  fi'
  fi
  echo "  mapfile -t COMPREPLY < <(compgen -W '$options' -- \"\$cur\")"
  echo '}'
  echo "complete -F $function $name"
} >"$output"

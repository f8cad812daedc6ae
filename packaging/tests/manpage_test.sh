#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# usage: manpage_test.sh PROGRAM PAGE
# Keeps the manual page of meteotab-cli and the program together: the page's
# OPTIONS section lists each option of --help with the same value name, and no
# other; its SYNOPSIS holds each form of the usage message; and it names each
# default that --help names, each in its option's entry, and each report name of
# --report. The page's option entries are written as
#   .TP
#   .BI \-\-name " VALUE"      (or .B \-\-name, or .BR \-x ", " \-\-name)
set -uo pipefail
program=$1
page=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# "--name VALUE" or "--name", one a line, sorted.
"$program" --help >"$scratch/help"
sed -n '/^Options:/,/^$/p' "$scratch/help" | grep -E '^  -' |
  sed -E 's/^  (-[[:alnum:]],)?(--[[:alnum:]-]+)( ([^ ]+))?.*/\2 \4/; s/ +$//' |
  sort >"$scratch/help-options"
awk '/^\.SH/ { options = ($2 == "OPTIONS"); next }
     options && previous == ".TP" { print }
     { previous = $0 }' "$page" |
  sed -E 's/^\.[A-Z]+ //; s/\\-/-/g; s/"//g' | tr -s ' ' |
  grep -oE -- '--[[:alnum:]-]+( [^ ]+)?$' | sort >"$scratch/page-options"
if ! diff -u --label "options of --help" --label "options of $page" \
  "$scratch/help-options" "$scratch/page-options"; then
  echo "FAIL: the OPTIONS section of the manual page and --help differ (above)"
  failed=1
fi

# The usage message (printed on a usage error), one form a line, blanks joined.
"$program" >/dev/null 2>"$scratch/usage"
sed -n '/^Usage:/,/^Run /p' "$scratch/usage" | sed '$d' | sed -E 's/^Usage://' |
  awk '/^ +\[/ { line = line " " $0; next } { if (line != "") print line; line = $0 }
       END { print line }' |
  tr -s ' ' | sed -E 's/^ //; s/ $//' >"$scratch/usage-forms"
# The SYNOPSIS, .SY starting each form; .OP X Y is [X Y].
awk '/^\.SH/ { synopsis = ($2 == "SYNOPSIS"); next }
     !synopsis { next }
     /^\.SY / { if (line != "") print line; line = $2; next }
     /^\.OP / { $1 = ""; sub(/^ /, ""); line = line " [" $0 "]"; next }
     /^\.(B|I|BR|RI) / { $1 = ""; line = line $0; next }
     END { print line }' "$page" | sed -E 's/\\-/-/g; s/"//g' | tr -s ' ' >"$scratch/synopsis"
while IFS= read -r form; do
  if ! grep -qxF -- "$form" "$scratch/synopsis"; then
    echo "FAIL: the usage form '$form' is not in the SYNOPSIS of the manual page, which reads:"
    sed 's/^/  /' "$scratch/synopsis"
    failed=1
  fi
done <"$scratch/usage-forms"

# Each "(default X)" of an option in --help appears in that option's entry of
# the rendered page (X up to a ", " that adds a remark). Both print "--name<TAB>text of the entry", one a line.
sed -n '/^Options:/,/^$/p' "$scratch/help" |
  awk '/^  -/ { match($0, /--[[:alnum:]-]+/); name = substr($0, RSTART, RLENGTH) }
       name != "" { text[name] = text[name] " " $0 }
       END { for (n in text) print n "\t" text[n] }' >"$scratch/help-entries"
groff -k -man -Tutf8 -P-cbou -rLL=200n -rHY=0 "$page" 2>/dev/null |
  sed 's/\xe2\x88\x92/-/g; s/\xe2\x80\x90/-/g' |
  awk '/^[^ ]/ { options = ($1 == "OPTIONS"); name = ""; next }
       options && /^       -/ { match($0, /--[[:alnum:]-]+/); name = substr($0, RSTART, RLENGTH) }
       options && name != "" { text[name] = text[name] " " $0 }
       END { for (n in text) print n "\t" text[n] }' >"$scratch/page-entries"
while IFS=$'\t' read -r name text; do
  value=$(echo "$text" | grep -oE '\(default [^)]+\)' | sed -E 's/^\(default //; s/\)$//; s/, .*//')
  [ -n "$value" ] || continue
  if ! grep -E "^$name"$'\t' "$scratch/page-entries" | grep -qF -- "$value"; then
    echo "FAIL: --help gives $name the default '$value', its entry in the manual page does not"
    failed=1
  fi
done <"$scratch/help-entries"

# The report names that --help lists for --report, each set in bold
# (".B name") in that entry of the page.
awk '/^\.BI \\-\\-report / { entry = 1; next } /^\.(TP|SH|PP)/ { entry = 0 }
     entry && /^\.B [[:alnum:]]+$/ { print $2 }' "$page" >"$scratch/page-reports"
for name in $(grep -E -- '^--report'$'\t' "$scratch/help-entries" | grep -oE 'reports: [^)]*' |
  sed -E 's/^reports: //; s/,? or all.*//; s/,/ /g'); do
  if ! grep -qxF -- "$name" "$scratch/page-reports"; then
    echo "FAIL: --help names the report '$name', the --report entry of the manual page does not"
    failed=1
  fi
done

# The exit statuses of --help ("  N  meaning", continued on lines indented
# further) are those of the EXIT STATUS section, and what each names of the
# steps that can fail, its entry in the page names too.
awk '/^Exit status:/ { on = 1; next } on && /^  [0-9]/ { code = $1; sub(/^  [0-9]+  /, ""); text[code] = $0; next }
     on && /^     / { text[code] = text[code] " " $0 } END { for (c in text) print c "\t" text[c] }' \
  "$scratch/help" | sort >"$scratch/help-status"
awk '/^\.SH/ { on = ($0 ~ /EXIT STATUS/); next } on && previous == ".TP" && /^\.B [0-9]+$/ { code = $2; next }
     on && code != "" && !/^\.TP/ { text[code] = text[code] " " $0 } { previous = $0 }
     END { for (c in text) print c "\t" text[c] }' "$page" | sort >"$scratch/page-status"
if ! diff <(cut -f1 "$scratch/help-status") <(cut -f1 "$scratch/page-status") >/dev/null; then
  echo "FAIL: the exit statuses of --help ($(cut -f1 "$scratch/help-status" | tr '\n' ' ')) and of the page" \
    "($(cut -f1 "$scratch/page-status" | tr '\n' ' ')) differ"
  failed=1
fi
while IFS=$'\t' read -r code text; do
  for step in import export conversion report plot network usage; do
    if echo "$text" | grep -qiw "$step" && ! grep -E "^$code"$'\t' "$scratch/page-status" | grep -qiw "$step"; then
      echo "FAIL: --help says exit status $code covers '$step', the page's EXIT STATUS entry does not"
      failed=1
    fi
  done
done <"$scratch/help-status"
[ -s "$scratch/help-status" ] || { echo "FAIL: no exit status read from --help"; failed=1; }

[ -s "$scratch/help-options" ] && [ -s "$scratch/usage-forms" ] || {
  echo "FAIL: no options or no usage read from $program"
  failed=1
}
exit "$failed"

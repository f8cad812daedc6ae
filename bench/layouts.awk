# The numbers of an observation file in another line layout, as other programs
# write them: each line's 14 numbers, in the same order, with
#   layout=blanks  one blank between numbers, LF line ends
#   layout=tabs    one tab between numbers, CR LF line ends
#   layout=wide    each number right-aligned in 9 columns, CR LF line ends
#   layout=fixed   the line as it is
#   awk -v layout=tabs -f bench/layouts.awk F20674V4.m02 > other/F20674V4.m02
{
  sub(/\r$/, "")
  if (layout == "fixed") { printf "%s\r\n", $0; next }
  line = ""
  for (i = 1; i <= NF; ++i) {
    if (layout == "wide") line = line sprintf("%9s", $i)
    else line = line (i > 1 ? (layout == "tabs" ? "\t" : " ") : "") $i
  }
  printf "%s%s", line, (layout == "blanks" ? "\n" : "\r\n")
}

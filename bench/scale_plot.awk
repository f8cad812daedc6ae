# Draws the time against the station count as a small SVG line chart.
# Input: one line a point, "stations ms_one_worker ms_all_workers ms_cat", in
# rising station order (ms_cat: cat of the same files, drawn dashed). Variables: workers (the processor count, for the legend),
# title (the chart's heading).
#
#   awk -v workers=2 -v title="..." -f bench/scale_plot.awk points.txt > network.svg

function x(count) { return left + count / xmax * (width - left - right) }
function y(ms) { return height - bottom - ms / ymax * (height - top - bottom) }
function escape(text) {
  gsub(/&/, "\\&amp;", text)
  gsub(/</, "\\&lt;", text)
  return text
}
function line(series, colour, label, slot, dash,   i, points) {
  points = ""
  for (i = 1; i <= n; ++i)
    points = points sprintf("%.1f,%.1f ", x(count[i]), y(series[i]))
  printf "<polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"2\"%s/>\n", points, colour, dash
  for (i = 1; i <= n; ++i)
    printf "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>\n", x(count[i]), y(series[i]), colour
  printf "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"2\"%s/>\n",
    left + 12, top + 14 + slot * 18, left + 36, top + 14 + slot * 18, colour, dash
  printf "<text x=\"%d\" y=\"%d\">%s</text>\n", left + 42, top + 18 + slot * 18, escape(label)
}

NF >= 4 {
  ++n
  count[n] = $1
  one[n] = $2
  all[n] = $3
  cat[n] = $4
  if ($1 > xmax) xmax = $1
  if ($2 > ymax) ymax = $2
  if ($3 > ymax) ymax = $3
}

END {
  if (n == 0) exit 1
  width = 480; height = 300; left = 56; right = 16; top = 32; bottom = 44
  # Round the axes up to a whole step: 50 stations; 0.5 s, 1 s or 2 s.
  xmax = int((xmax + 49) / 50) * 50
  step = ymax <= 2500 ? 500 : ymax <= 6000 ? 1000 : 2000
  ymax = int((ymax + step - 1) / step) * step
  printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" ", width, height
  printf "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n", width, height
  printf "<rect width=\"%d\" height=\"%d\" fill=\"white\"/>\n", width, height
  printf "<text x=\"%d\" y=\"18\" font-size=\"13\">%s</text>\n", left, escape(title)
  for (v = 0; v <= ymax; v += step) {
    printf "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ddd\"/>\n",
      left, y(v), width - right, y(v)
    printf "<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%g s</text>\n", left - 6, y(v) + 4, v / 1000
  }
  for (c = 0; c <= xmax; c += 50)
    printf "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%d</text>\n", x(c), height - bottom + 16, c
  printf "<text x=\"%d\" y=\"%d\" text-anchor=\"middle\">stations</text>\n",
    (left + width - right) / 2, height - 8
  printf "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"black\"/>\n",
    left, height - bottom, width - right, height - bottom
  printf "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"black\"/>\n",
    left, top, left, height - bottom
  line(one, "#c0392b", "meteotab-cli --jobs 1", 0, "")
  line(all, "#2471a3", "meteotab-cli --jobs " workers, 1, "")
  line(cat, "#777777", "cat of the same files", 2, " stroke-dasharray=\"5,4\"")
  print "</svg>"
}

# Monthly precipitation totals of an observation file, laid out as the
# monthly precipitation table (F*_o.mon) byte for byte: the reference that
# bench/compare.sh times meteotab-cli against.
#   mawk -f bench/monthly.awk STATION.m02 > STATION_o.mon
# Column 12 holds the precipitation in tenths, 9999 when missing. A month
# whose records with a value are fewer than its days is 9999; 1800, 1804, ...,
# 2096 are the leap years. Both rules are the tables' own, so that a 29th of
# February outside those years makes up for a missing day, and the marker
# still counts into the total.
{
  key = $2 * 100 + $3
  total[key] += $12
  count[key]++
  if ($12 == 9999) missing[key]++
  if (NR == 2) first = $2
  last = $2
}
END {
  split("31 28 31 30 31 30 31 31 30 31 30 31", length_of)
  printf "   \316\361\340\344\352\350"  # "   Осадки" in Windows-1251
  for (m = 1; m <= 12; m++) printf "%9d", m
  printf "\r\n\r\n"
  for (y = first; y <= last; y++) {
    leap = y >= 1800 && y <= 2096 && y % 4 == 0
    printf "%9d", y
    for (m = 1; m <= 12; m++) {
      key = y * 100 + m
      days = m == 2 && leap ? 29 : length_of[m]
      if (count[key] - missing[key] < days) printf "%9.1f", 9999
      else printf "%9.1f", total[key] / 10
    }
    printf "\r\n"
  }
}

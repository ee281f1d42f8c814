# The chart of scripts/bench: time per call against size, and calls per
# microsecond against threads, one line per implementation.
#   gnuplot -e "csv='results.csv'; png='chart.png'" bench/chart.gp
set datafile separator ","
set terminal pngcairo size 1400,560 font ",11"
set output png
implementations = system("awk -F, 'NR > 1 && !seen[$5]++ { printf \"%s \", $5 }' " . csv)
set key top left
set grid
set multiplot layout 1,2

set title "Time per call (crypto up to 256 bytes, cryptoOrvik from 1 KiB)"
set logscale xy
set xlabel "bytes per call"
set ylabel "ns per call (median)"
# One implementation's rows of one chart, so that its points join up.
rows(axis, name) = sprintf("< awk -F, -v a='%s' -v n='%s' '$2 == a && $5 == n' %s", axis, name, csv)
plot for [name in implementations] rows("size", name) using 3:6 with linespoints lw 2 title name

set title "crypto on 64 bytes, from every thread at once"
unset logscale
set logscale x 2
set xlabel "threads"
set ylabel "calls per microsecond, all threads"
plot for [name in implementations] rows("threads", name) using 3:(1000.0 / $6) with linespoints lw 2 title name

unset multiplot

# SPDX-License-Identifier: MIT
# The chart of scripts/bench: time per call against size, and calls per
# microsecond against threads, one line per implementation.  With csv2, a
# second run's results (the i386 build beside the x86-64 one) are drawn in
# the same charts, dashed, each name marked with label2.
#   gnuplot -e "csv='results.csv'; png='chart.png'" bench/chart.gp
#   gnuplot -e "csv='x86-64.csv'; label='x86-64'; csv2='i386.csv'; label2='i386'; png='chart.png'" bench/chart.gp
set datafile separator ","
set terminal pngcairo size 1400,560 font ",11"
set output png
if (!exists("label")) label = ""
if (!exists("csv2")) csv2 = ""
if (!exists("label2")) label2 = "second run"
names(file) = system("awk -F, 'NR > 1 && !seen[$5]++ { printf \"%s \", $5 }' " . file)
implementations = names(csv)
implementations2 = csv2 eq "" ? "" : names(csv2)
suffix = label eq "" ? "" : " (" . label . ")"
suffix2 = " (" . label2 . ")"
set key top left
set grid
set multiplot layout 1,2

set title "Time per call (crypto up to 256 bytes, cryptoOrvik from 1 KiB)"
set logscale xy
set xlabel "bytes per call"
set ylabel "ns per call (median)"
# One implementation's rows of one chart, so that its points join up.
rows(file, axis, name) = sprintf("< awk -F, -v a='%s' -v n='%s' '$2 == a && $5 == n' %s", axis, name, file)
# An iteration over no names still counts as a plot element to gnuplot,
# which then warns of an empty file: so the second run's elements are only
# given where there is one.
if (csv2 eq "") {
    plot for [name in implementations] rows(csv, "size", name) using 3:6 with linespoints lw 2 title name . suffix
} else {
    plot for [name in implementations] rows(csv, "size", name) using 3:6 with linespoints lw 2 title name . suffix, \
         for [name in implementations2] rows(csv2, "size", name) using 3:6 with linespoints lw 2 dt 2 \
             title name . suffix2
}

set title "crypto on 64 bytes, from every thread at once"
unset logscale
set logscale x 2
set xlabel "threads"
set ylabel "calls per microsecond, all threads"
if (csv2 eq "") {
    plot for [name in implementations] rows(csv, "threads", name) using 3:(1000.0 / $6) with linespoints lw 2 \
             title name . suffix
} else {
    plot for [name in implementations] rows(csv, "threads", name) using 3:(1000.0 / $6) with linespoints lw 2 \
             title name . suffix, \
         for [name in implementations2] rows(csv2, "threads", name) using 3:(1000.0 / $6) with linespoints lw 2 \
             dt 2 title name . suffix2
}

unset multiplot

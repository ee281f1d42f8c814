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
plot for [name in implementations] csv using \
    ((strcol(2) eq "size" && strcol(5) eq name) ? $3 : NaN):6 with linespoints lw 2 title name

set title "crypto on 64 bytes, from every thread at once"
unset logscale
set logscale x 2
set xlabel "threads"
set ylabel "calls per microsecond, all threads"
plot for [name in implementations] csv using \
    ((strcol(2) eq "threads" && strcol(5) eq name) ? $3 : NaN):(1000.0 / $6) with linespoints lw 2 title name

unset multiplot

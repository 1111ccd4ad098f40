function r = bench_row(figure, ovrix, reference, ratio, goal, met)
  % BENCH_ROW  One row of a benchmark's table, as bench_print and
  % ovrix_bench_report take it: FIGURE, OVRIX and REFERENCE (text), RATIO
  % (NaN for none), GOAL (text, '' for none) and whether it was MET.
  r = struct('figure', figure, 'ovrix', ovrix, 'reference', reference, 'ratio', ratio, ...
             'goal', goal, 'met', met);
end

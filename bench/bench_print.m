function bench_print(rows, note)
  % BENCH_PRINT  Prints benchmark rows as a markdown table, then NOTE.
  %
  %   bench_print(ROWS, NOTE)
  %
  % ROWS is a struct array with the fields figure, ovrix, reference (text),
  % ratio (NaN for none), goal (text, '' for none) and met; bench_cosim and
  % bench_xdma make them.
  printf('\n| figure | ovrix | reference | ratio | goal |\n| --- | --- | --- | --- | --- |\n');
  for k = 1:numel(rows)
    r = rows(k);
    ratio = '';
    if ~isnan(r.ratio)
      ratio = sprintf('%.2f', r.ratio);
    end
    goal = r.goal;
    if ~isempty(goal)
      verdict = 'missed';
      if r.met
        verdict = 'met';
      end
      goal = sprintf('%s: %s', goal, verdict);
    end
    printf('| %s | %s | %s | %s | %s |\n', r.figure, r.ovrix, r.reference, ratio, goal);
  end
  printf('\n%s\n', note);
end

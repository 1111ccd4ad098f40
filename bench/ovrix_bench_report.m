function text = ovrix_bench_report(outdir)
  % OVRIX_BENCH_REPORT  The benchmark's report: the results that ovrix_bench
  % saved for each build in OUTDIR (results-native.bin, results-mex.bin),
  % and those of the card object (card.bin), of co-simulation (cosim.bin),
  % of the xdma backend (xdma.bin) and of ovrix-xdma-sim (xdma_sim.md, its
  % own table) when they are there, as one markdown text with every goal
  % met or missed. Writes it to OUTDIR/results.md and a plot of throughput
  % against size, both builds on it, to OUTDIR/throughput.png; prints it.
  %
  %   ovrix_bench_report(OUTDIR)
  builds = {'native', 'mex'};
  results = {};
  for b = builds
    file = fullfile(outdir, sprintf('results-%s.bin', b{1}));
    if exist(file, 'file')
      loaded = load(file);
      results{end+1} = loaded.results;
    end
  end
  if isempty(results)
    error('ovrix_bench_report: no results in %s (run ovrix_bench first)', outdir);
  end
  first = results{1};
  out = {};
  out{end+1} = sprintf(['Machine: %s, %d cores; GNU Octave %s; the virtual card. Median of %d ' ...
                        'repetitions, interquartile range in brackets; a ratio below 1 is ' ...
                        'faster than what it is taken against.\n'], ...
                       first.cpu, nproc(), OCTAVE_VERSION, first.cfg.reps);
  goals = {};
  for k = 1:numel(results)
    [section, g] = report_build(results{k});
    out{end+1} = section;
    goals = [goals, g];
  end
  file = fullfile(outdir, 'card.bin');
  if exist(file, 'file')
    loaded = load(file);
    [section, g] = report_card(loaded.rows);
    out{end+1} = section;
    goals = [goals, g];
  end
  file = fullfile(outdir, 'cosim.bin');
  if exist(file, 'file')
    loaded = load(file);
    [section, g] = report_rows(loaded.rows, ...
                               'Co-simulation (native build, the example register block)');
    out{end+1} = section;
    goals = [goals, g];
  end
  file = fullfile(outdir, 'xdma.bin');
  if exist(file, 'file')
    loaded = load(file);
    [section, g] = report_rows(loaded.rows, ['The xdma backend (native build, a folder of ' ...
                                             'plain files in /dev/shm)']);
    out{end+1} = section;
    goals = [goals, g];
  end
  file = fullfile(outdir, 'xdma_sim.md');
  if exist(file, 'file')
    out{end+1} = sprintf(['\n## ovrix-xdma-sim: the same design in-process and behind the ' ...
                          'driver''s nodes\n\n%s'], fileread(file));
  end
  out{end+1} = sprintf('\n## Goals\n\n');
  met = 0;
  for k = 1:numel(goals)
    out{end+1} = sprintf('- %s: %s\n', ifelse(goals{k}.met, 'met', 'MISSED'), goals{k}.text);
    met = met + goals{k}.met;
  end
  out{end+1} = sprintf('\n%d of %d goals met.\n', met, numel(goals));
  text = [out{:}];
  printf('\n%s', text);
  fid = fopen(fullfile(outdir, 'results.md'), 'w');
  fputs(fid, text);
  fclose(fid);
  png = fullfile(outdir, 'throughput.png');
  plot_throughput(results, png);
  printf('\nwritten: %s, %s\n', fullfile(outdir, 'results.md'), png);
end

% One build's table of the commands and the references, and its goals.
function [text, goals] = report_build(res)
  rows = res.rows;
  cfg = res.cfg;
  native = strcmp(cfg.build, 'native');
  ns = numel(cfg.sizes);
  out = {};
  if native
    out{end+1} = sprintf(['\n## Native build (build/ovrix, .oct)\n\nFloors: the native floor ' ...
                          '(an oct-file that allocates the result''s storage once, has the array ' ...
                          'adopt it and copies the bytes in: the limit on this host).\n\n']);
  else
    out{end+1} = sprintf(['\n## MEX build (build/ovrix-mex, .mex)\n\nFloors: the MEX floor (a ' ...
                          'MEX file that makes an uninitialised result and copies the bytes ' ...
                          'in).\n\n']);
  end
  hdr = '| command | 1 element: time | ×floor';
  sep = '|---|---|---';
  if native
    hdr = [hdr ' | ×MEX floor'];
    sep = [sep '|---'];
  end
  for s = 2:ns
    hdr = [hdr sprintf(' | %s: ×floor | ×peer', cfg.sizes{s})];
    sep = [sep '|---|---'];
    if native
      hdr = [hdr ' | ×MEX floor'];
      sep = [sep '|---'];
    end
  end
  hdr = [hdr ' | 64 MiB: MB/s | allocations per call: own / host beyond floor |'];
  sep = [sep '|---|---|'];
  out{end+1} = sprintf('%s\n%s\n', hdr, sep);

  goals = {};
  for ways = {'read', 'write'}
    way = ways{1};
    if strcmp(way, 'read')
      small_floor = 'floor';
      floor_word = 'read floor';
      peer_word = 'fread';
    else
      small_floor = 'empty';
      floor_word = 'empty-call floor';
      peer_word = 'fwrite';
    end
    for w = cfg.widths
      for fam = {'', '_dma'}
        name = sprintf('ovrix_%s%d%s', way, w, fam{1});
        label = sprintf('%s (%s)', name, cfg.build);
        g1 = find_row(rows, way, w, 1);
        line = sprintf('| %s | %s | %s', name, fmt_time(g1, name), fmt_ratio(g1, name, small_floor));
        mex_floor = native && strcmp(way, 'read');
        if mex_floor
          line = [line ' | ' fmt_ratio(g1, name, 'mex floor')];
        elseif native
          line = [line ' | –'];
        end
        goals{end+1} = goal(sprintf('%s at 1 element ≤ 1.2× the %s', label, floor_word), ...
                            ratio(g1, name, small_floor), 1.2);
        if native && strcmp(name, 'ovrix_read32')
          goals{end+1} = goal(sprintf('%s at 1 element no slower than the MEX floor''s 1-element read', ...
                                      label), ratio(g1, name, 'mex floor'), 1.0);
        end
        for s = 2:ns
          g = find_row(rows, way, w, s);
          line = [line sprintf(' | %s | %s', fmt_ratio(g, name, 'floor'), fmt_ratio(g, name, 'peer'))];
          if mex_floor
            line = [line ' | ' fmt_ratio(g, name, 'mex floor')];
          elseif native
            line = [line ' | –'];
          end
          if cfg.bytes(s) >= 2^20
            goals{end+1} = goal(sprintf('%s at %s ≤ 1.1× the %s floor', label, cfg.sizes{s}, way), ...
                                ratio(g, name, 'floor'), 1.1);
            goals{end+1} = goal(sprintf('%s at %s at parity with %s or faster', label, ...
                                        cfg.sizes{s}, peer_word), ratio(g, name, 'peer'), 1.0);
          end
          if mex_floor && s == ns
            goals{end+1} = goal(sprintf('%s at %s ≤ 0.50× the MEX floor', label, cfg.sizes{s}), ...
                                ratio(g, name, 'mex floor'), 0.5);
          end
        end
        gl = find_row(rows, way, w, ns);
        mbs = gl.bytes / median(gl.t(:, col(gl, name))) / 1e6;
        groups = cellfun(@(s) find_row(rows, way, w, s), num2cell(1:ns), 'UniformOutput', false);
        [cell_text, own, beyond] = alloc_summary(groups, name, 'floor');
        out{end+1} = sprintf('%s | %.0f | %s |\n', line, mbs, cell_text);
        goals{end+1} = alloc_goal(label, own, beyond, native);
      end
    end
  end
  gi = find_row(rows, 'info', 0, 1);
  pairs = {'ovrix_getinfo', 'info floor'; 'ovrix_getspaceinfo', 'space floor'; ...
           'ovrix_getbankinfo', 'bank floor'};
  for k = 1:size(pairs, 1)
    name = pairs{k, 1};
    line = sprintf('| %s | %s | %s', name, fmt_time(gi, name), fmt_ratio(gi, name, pairs{k, 2}));
    if native
      line = [line ' | –'];
      line = [line repmat(' | – | – | –', 1, ns - 1)];
    else
      line = [line repmat(' | – | –', 1, ns - 1)];
    end
    [cell_text, own, beyond] = alloc_summary({gi}, name, pairs{k, 2});
    out{end+1} = sprintf('%s | – | %s |\n', line, cell_text);
    goals{end+1} = goal(sprintf('%s (%s) ≤ 1.5× its floor plug-in (MEX)', name, cfg.build), ...
                        ratio(gi, name, pairs{k, 2}), 1.5);
    if ~native
      goals{end+1} = alloc_goal(sprintf('%s (%s)', name, cfg.build), own, beyond, native);
    end
  end

  % The references, by time per call, in the same table.
  if native
    refs = {'read', 32, 'floor', 'ref: native read floor, int32 (adopted 1xN result, one memcpy)'; ...
            'read', 32, 'mex floor', 'ref: MEX read floor, int32 (uninitialised 1xN result, one memcpy)'; ...
            'read', 32, 'octave', 'ref: in Octave, x = zeros(1,N,''int32''); x(:) = y'; ...
            'read', 32, 'octave copy', 'ref: in Octave, x = y; x(1) = 0 (one allocation, one copy)'; ...
            'read', 32, 'peer', 'ref: fread(fid, [1 N], ''int32=>int32''), /dev/shm, after fseek'; ...
            'write', 32, 'empty', 'ref: empty oct-file, 3 inputs'; ...
            'write', 32, 'floor', 'ref: native write floor (one memcpy of the data)'; ...
            'write', 32, 'peer', 'ref: fwrite(fid, y, ''int32''), /dev/shm, after fseek'; ...
            'read', 32, 'loop', 'ref: the for loop alone'};
  else
    refs = {'read', 32, 'floor', 'ref: MEX read floor, int32 (uninitialised 1xN result, one memcpy)'; ...
            'read', 32, 'zeroed', 'ref: the same made with mxCreateNumericArray (zero-filled)'; ...
            'read', 32, 'octave', 'ref: in Octave, x = zeros(1,N,''int32''); x(:) = y'; ...
            'read', 32, 'octave copy', 'ref: in Octave, x = y; x(1) = 0 (one allocation, one copy)'; ...
            'read', 32, 'peer', 'ref: fread(fid, [1 N], ''int32=>int32''), /dev/shm, after fseek'; ...
            'write', 32, 'empty', 'ref: empty MEX file, 3 inputs'; ...
            'write', 32, 'empty16', 'ref: the same with a 16-character name, as ovrix_read32_dma'; ...
            'write', 32, 'floor', 'ref: MEX write floor (one memcpy of the data)'; ...
            'write', 32, 'peer', 'ref: fwrite(fid, y, ''int32''), /dev/shm, after fseek'; ...
            'read', 32, 'loop', 'ref: the for loop alone'};
  end
  for k = 1:size(refs, 1)
    if isempty(find_row(rows, refs{k, 1}, refs{k, 2}, 1))
      continue;
    end
    line = sprintf('| %s', refs{k, 4});
    a = '–';
    mbs = '–';
    for s = 1:ns
      g = find_row(rows, refs{k, 1}, refs{k, 2}, s);
      c = col(g, refs{k, 3});
      blanks = [' | –' ifelse(native, ' | –', '')];
      if isempty(c)
        line = [line ' | –' blanks];
        continue;
      end
      line = [line ' | ' fmt_time(g, refs{k, 3}) blanks];
      if s == 1 && ~isnan(g.allocs(c))
        a = sprintf('%.0f by the host', g.allocs(c));
      end
      if s == ns
        mbs = sprintf('%.0f', g.bytes / median(g.t(:, c)) / 1e6);
      end
    end
    out{end+1} = sprintf('%s | %s | %s |\n', line, mbs, a);
  end

  if native
    out{end+1} = sprintf([ ...
      '\n×floor: time per call ÷ the native floor''s, batch beside batch (reads: the native ' ...
      'read floor of the same class; writes: the empty oct-file at 1 element, the native ' ...
      'write floor beyond; information: a MEX plug-in making the same outputs). ×MEX floor: ' ...
      '÷ the MEX read floor of the same class. ×peer: ÷ fread or fwrite of the same bytes on ' ...
      '/dev/shm. Allocations: counted by a preloaded malloc shim; own: those called from ' ...
      'ovrix''s files, which in the native build include the result''s (the plug-in makes ' ...
      'the value Octave keeps); host beyond floor: every allocation of the call beyond all ' ...
      'of the native floor''s, less own.\n']);
  else
    out{end+1} = sprintf([ ...
      '\n×floor: time per call ÷ the floor''s, batch beside batch (reads: the MEX read floor ' ...
      'of the same class; writes: the empty plug-in at 1 element, the write floor beyond; ' ...
      'information: a plug-in making the same outputs). ×peer: ÷ fread or fwrite of the same ' ...
      'bytes on /dev/shm. Allocations: counted by a preloaded malloc shim around a batch of ' ...
      'calls; own: those called from ovrix''s files (commands, gateway, card library, event ' ...
      'layer); host beyond floor: those Octave makes in its own functions beyond what it makes ' ...
      'for the floor: one for each input whose data a command reads through mxGetData (Octave ' ...
      'records every pointer it hands out) and two a call for a command name longer than 15 ' ...
      'characters (Octave copies the name while looking the function up). Octave copies a MEX ' ...
      'file''s result once more, element by element, when the call returns (the floor pays it ' ...
      'too): the native build does not.\n']);
  end
  g32 = find_row(rows, 'read', 32, 1);
  if ~isempty(g32)
    parts = {};
    for s = 1:ns
      g = find_row(rows, 'read', 32, s);
      parts{end+1} = sprintf('%s %s', cfg.sizes{s}, fmt_ratio(g, 'floor', 'octave'));
    end
    out{end+1} = sprintf(['\nThe floor ÷ in-Octave zeros + fill (int32), what the host adds to ' ...
                          'a read of this build: %s.\n'], strjoin(parts, ', '));
  end
  text = [out{:}];
end

% The card object's rows (bench_card): object against the raw command.
function [text, goals] = report_card(rows)
  out = {sprintf(['\n## The card object (ovrix_card, native build)\n\n' ...
                  '| transfer | object | command | object ÷ command | beyond the command |\n' ...
                  '|---|---|---|---|---|\n'])};
  goals = {};
  for k = 1:numel(rows)
    r = rows(k);
    out{end+1} = sprintf('| %s | %s | %s | %.2f (%.2f–%.2f) | %s |\n', r.name, ...
                         human_time(r.object), human_time(r.raw), r.ratio, r.ratio_lo, ...
                         r.ratio_hi, human_time(r.overhead));
    if ~isnan(r.goal)
      goals{end+1} = goal(sprintf('ovrix_card %s within %.2f× the command', r.name, r.goal), ...
                          r.ratio, r.goal);
    end
  end
  text = [out{:}];
end

% Rows of bench_cosim or bench_xdma under HEADING: figure, ovrix,
% reference, ratio, and a goal where there is one (its text and whether it
% was met).
function [text, goals] = report_rows(rows, heading)
  out = {sprintf('\n## %s\n\n| figure | ovrix | reference | ratio |\n|---|---|---|---|\n', heading)};
  goals = {};
  for k = 1:numel(rows)
    r = rows(k);
    ratio = '–';
    if ~isnan(r.ratio)
      ratio = sprintf('%.2f', r.ratio);
    end
    out{end+1} = sprintf('| %s | %s | %s | %s |\n', r.figure, ifelse(isempty(r.ovrix), '–', r.ovrix), ...
                         ifelse(isempty(r.reference), '–', r.reference), ratio);
    if ~isempty(r.goal)
      g.met = logical(r.met);
      g.text = sprintf('%s %s (%.2f)', r.figure, r.goal, r.ratio);
      goals{end+1} = g;
    end
  end
  text = [out{:}];
end

% ---- figures ----------------------------------------------------------------

function k = col(g, name)
  k = find(strcmp(g.names, name), 1);
end

% Median and interquartile range of a vector.
function [m, lo, hi] = mid(x)
  x = sort(x(:));
  m = median(x);
  lo = quantile(x, 0.25, 1, 7);
  hi = quantile(x, 0.75, 1, 7);
end

% Per-repetition ratio of two variants, taken side by side.
function [m, lo, hi] = ratio(g, a, b)
  [m, lo, hi] = mid(g.t(:, col(g, a)) ./ g.t(:, col(g, b)));
end

function s = fmt_ratio(g, a, b)
  [m, lo, hi] = ratio(g, a, b);
  s = sprintf('%.2f (%.2f–%.2f)', m, lo, hi);
end

function s = fmt_time(g, a)
  [m, lo, hi] = mid(g.t(:, col(g, a)));
  s = sprintf('%s (%s–%s)', human_time(m), human_time(lo), human_time(hi));
end

function s = human_time(t)
  if t < 1e-3
    s = sprintf('%.2f µs', t * 1e6);
  elseif t < 1
    s = sprintf('%.2f ms', t * 1e3);
  else
    s = sprintf('%.2f s', t);
  end
end

% "own / host": allocations per call from ovrix's own code, and the host's
% allocations beyond those of the floor B.
function s = fmt_allocs(g, a, b)
  if any(isnan(g.allocs))
    s = 'n/a';
    return;
  end
  own = g.own(col(g, a));
  host = g.allocs(col(g, a)) - own - g.allocs(col(g, b));
  s = sprintf('%s / %s', tidy(own, '%.2f'), tidy(host, '%+.2f'));
end

function s = tidy(x, f)
  s = sprintf(f, x);
  s = regexprep(s, '\.00$', '');
  s = regexprep(s, '^[+-]0$', '0');
end

function g = find_row(rows, direction, width, size)
  for k = 1:numel(rows)
    r = rows{k};
    if strcmp(r.direction, direction) && r.width == width && r.size == size
      g = r;
      return;
    end
  end
  g = [];
end

% The allocation cell of a command over its groups: "own / host" when every
% size gives the same, else each size's; the most own allocations seen, and
% the most allocations beyond all of the floor's.
function [s, own, beyond] = alloc_summary(groups, name, floor_name)
  cells = cellfun(@(g) fmt_allocs(g, name, floor_name), groups, 'UniformOutput', false);
  own = max(cellfun(@(g) g.own(col(g, name)), groups));
  beyond = max(cellfun(@(g) g.allocs(col(g, name)) - g.allocs(col(g, floor_name)), groups));
  u = unique(cells);
  if numel(u) == 1
    s = u{1};
  else
    s = strjoin(cells, '; ');
  end
end

function g = goal(text, value, limit)
  g.met = value <= limit;
  g.text = sprintf('%s (%.2f)', text, value);
end

% MEX: the command allocates nothing itself (the host makes its outputs).
% Native: the plug-in makes its outputs, so the call must allocate no more
% than the native floor's does in all, but for the two allocations the host
% makes to look up a function whose name is longer than 15 characters.
function g = alloc_goal(name, own, beyond, native)
  command = strtok(name, ' ');
  if isnan(own)
    g.met = false;
    g.text = sprintf('%s: allocations not counted (run it through scripts/bench)', name);
  elseif native
    extra = 2 * (numel(command) > 15);
    g.met = beyond - extra < 0.01;
    g.text = sprintf(['%s makes no allocation beyond those of the native floor''s call ' ...
                      '(%s per call%s)'], name, tidy(beyond, '%+.2f'), ...
                     ifelse(extra > 0, ', 2 of them the host''s for the long name', ''));
  else
    g.met = own < 0.01;
    g.text = sprintf('%s makes no allocation of its own beyond the result (%s per call)', name, ...
                     tidy(own, '%.2f'));
  end
end

function r = ifelse(c, a, b)
  if c
    r = a;
  else
    r = b;
  end
end

% ---- plot -----------------------------------------------------------------------

% Throughput against size, reads and writes, for every build measured.
function plot_throughput(results, png)
  tk = available_graphics_toolkits();
  if any(strcmp(tk, 'gnuplot'))
    warning('off', 'Octave:gnuplot-graphics');
    warning('off', 'print:nogs');   % pngcairo needs no Ghostscript
    graphics_toolkit('gnuplot');
  elseif ~isempty(tk)
    graphics_toolkit(tk{1});
  else
    printf('no graphics toolkit: no plot written\n');
    return;
  end
  f = figure('visible', 'off', 'position', [0 0 1300 560]);
  % {build, variant, width, label, style} for each line of each panel.
  panels = {'read', {'native', 'ovrix_read32', 32, 'ovrix_read32, native', '-o'; ...
                     'native', 'ovrix_read32_dma', 32, 'ovrix_read32_dma, native', '-s'; ...
                     'native', 'floor', 32, 'native floor, int32', '--k'; ...
                     'mex', 'ovrix_read32', 32, 'ovrix_read32, MEX', '-d'; ...
                     'mex', 'ovrix_read32_dma', 32, 'ovrix_read32_dma, MEX', '-v'; ...
                     'mex', 'floor', 32, 'MEX floor, int32', ':k'; ...
                     'native', 'octave', 32, 'in Octave: zeros + fill, int32', ':x'; ...
                     'native', 'peer', 32, 'fread, int32', '-.^'}; ...
            'write', {'native', 'ovrix_write32', 32, 'ovrix_write32, native', '-o'; ...
                      'native', 'ovrix_write32_dma', 32, 'ovrix_write32_dma, native', '-s'; ...
                      'native', 'floor', 32, 'native write floor', '--k'; ...
                      'mex', 'ovrix_write32', 32, 'ovrix_write32, MEX', '-d'; ...
                      'mex', 'ovrix_write32_dma', 32, 'ovrix_write32_dma, MEX', '-v'; ...
                      'mex', 'floor', 32, 'MEX write floor', ':k'; ...
                      'native', 'peer', 32, 'fwrite, int32', '-.^'}};
  for p = 1:2
    subplot(1, 2, p);
    series = panels{p, 2};
    lines = [];
    labels = {};
    for k = 1:size(series, 1)
      res = [];
      for b = 1:numel(results)
        if strcmp(results{b}.cfg.build, series{k, 1})
          res = results{b};
        end
      end
      if isempty(res)
        continue;
      end
      cfg = res.cfg;
      x = nan(1, numel(cfg.sizes));
      y = x;
      for s = 1:numel(cfg.sizes)
        g = find_row(res.rows, panels{p, 1}, series{k, 3}, s);
        if isempty(g) || isempty(col(g, series{k, 2}))
          continue;
        end
        x(s) = g.bytes;
        y(s) = g.bytes / median(g.t(:, col(g, series{k, 2}))) / 1e6;
      end
      if all(isnan(y))
        continue;
      end
      lines(end+1) = loglog(x, y, series{k, 5}, 'linewidth', 1.5, 'markersize', 6);
      labels{end+1} = series{k, 4};
      hold on;
    end
    hold off;
    grid on;
    xlabel('bytes per call');
    ylabel('MB/s, median');
    title(sprintf('%ss, %s', panels{p, 1}, results{1}.cpu), 'interpreter', 'none');
    legend(lines, labels, 'location', 'southeast', 'interpreter', 'none');
    set(gca, 'xtick', [1 4 4096 2^20 2^26], 'xticklabel', {'1', '4', '4 KiB', '1 MiB', '64 MiB'});
  end
  print(f, png, '-dpngcairo', '-r90');
  close(f);
end

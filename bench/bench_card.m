function rows = bench_card(reps)
  % BENCH_CARD  The card object against the raw commands, in one run.
  %   ROWS = bench_card()        11 repetitions
  %   ROWS = bench_card(REPS)
  %
  %   Times 64 MiB DMA reads and writes through ovrix_card (dmaread,
  %   dmawrite) beside the command each one calls, for data already of its
  %   class (uint32, int16, uint8), and the cost of a 1-word transfer
  %   through each method beside the bare command. Prints a markdown table
  %   with the ratios and the goal for the large transfers (the object
  %   within 1.05x of the command) met or missed, and returns its rows.
  %
  %   Needs the built ovrix folder on the path (addpath('build/ovrix')),
  %   with the sample bitstream beside the commands; drives the card of
  %   identifier 0.
  %
  %   Method, as in bench/ovrix_bench.m: the object and the command run in
  %   batches of K calls of one statement in a loop, K chosen so that a
  %   batch takes about 20 ms (1 at 64 MiB); within a pair the two run
  %   interleaved, in an order that alternates from one repetition to the
  %   next, so that every ratio is taken between batches run side by side.
  %   A figure is the median over the repetitions, the ratio's
  %   interquartile range in brackets.
  %
  %   ROWS, a struct array: name, object and raw (median seconds per call),
  %   ratio with ratio_lo and ratio_hi (its quartiles), overhead (object
  %   minus raw, seconds), goal (the largest ratio allowed; NaN for none),
  %   met (true, false, or [] without a goal), and t (REPS x 2 seconds per
  %   call, object then raw).
  if nargin < 1 || isempty(reps)
    reps = 11;
  end
  if exist('OCTAVE_VERSION', 'builtin')
    bitfile = file_in_loadpath('ovrix_sample.bit');
  else
    bitfile = which('ovrix_sample.bit');
  end
  if isempty(bitfile)
    error('bench_card: ovrix_sample.bit is not on the path (add build/ovrix)');
  end
  card = ovrix_card();
  load(card, bitfile);
  h = card.Handle;

  % The card's 64 MiB hold a pattern, so that every read copies real pages.
  pattern = repmat(uint8(mod(0:2^20 - 1, 251)), 1, 64);
  dmawrite(card, 0, pattern);
  clear pattern

  fprintf('ovrix_card benchmark: %d repetitions per figure\n', reps);
  big = 2^26;
  pairs = {
    'dmaread, 64 MiB as uint32', 'x = dmaread(card, 0, n, ''uint32'');', ...
      'x = ovrix_read32_dma(h, 0, n, 0, -4);', big / 4, 'uint32', 1.05;
    'dmawrite, 64 MiB of uint32', 'dmawrite(card, 0, d);', ...
      'ovrix_write32_dma(h, 0, d, 0);', big / 4, 'uint32', 1.05;
    'dmaread, 64 MiB as int16', 'x = dmaread(card, 0, n, ''int16'');', ...
      'x = ovrix_read16_dma(h, 0, n, 0);', big / 2, 'int16', 1.05;
    'dmawrite, 64 MiB of int16', 'dmawrite(card, 0, d);', ...
      'ovrix_write16_dma(h, 0, d, 0);', big / 2, 'int16', 1.05;
    'dmaread, 64 MiB as uint8 (beside the int8 command)', 'x = dmaread(card, 0, n, ''uint8'');', ...
      'x = ovrix_read8_dma(h, 0, n, 0);', big, 'uint8', NaN;
    'dmaread, 64 MiB as uint8 (beside the command and typecast)', 'x = dmaread(card, 0, n, ''uint8'');', ...
      'x = typecast(ovrix_read8_dma(h, 0, n, 0), ''uint8'');', big, 'uint8', 1.05;
    'dmawrite, 64 MiB of uint8', 'dmawrite(card, 0, d);', ...
      'ovrix_write8_dma(h, 0, d, 0);', big, 'uint8', 1.05;
    'read, 1 word', 'x = read(card, 0, 1);', 'x = ovrix_read32(h, 0, 1, 1);', 1, 'uint32', NaN;
    'write, 1 word of uint32', 'write(card, 0, d);', 'ovrix_write32(h, 0, d);', 1, 'uint32', NaN;
    'write, 1 word given as a double', 'write(card, 0, 7, ''uint32'');', ...
      'ovrix_write32(h, 0, uint32(7));', 1, 'uint32', NaN;
    'dmaread, 1 word', 'x = dmaread(card, 0, 1);', 'x = ovrix_read32_dma(h, 0, 1, 0, -4);', 1, 'uint32', NaN;
    'dmawrite, 1 word of uint32', 'dmawrite(card, 0, d);', 'ovrix_write32_dma(h, 0, d, 0);', 1, 'uint32', NaN;
    'ref: x = card.IsOpen (a get method reading the handle) beside x = h', 'x = card.IsOpen;', ...
      'x = h;', 1, 'uint32', NaN};

  rows = struct('name', {}, 'object', {}, 'raw', {}, 'ratio', {}, 'ratio_lo', {}, ...
                'ratio_hi', {}, 'overhead', {}, 'goal', {}, 'met', {}, 't', {});
  for k = 1:size(pairs, 1)
    [name, obj_code, raw_code, n, cls, limit] = pairs{k, :};
    fprintf('  %s ...\n', name);
    d = repmat(cast(mod(0:1023, 100), cls), 1, ceil(n / 1024));
    d = d(1:n);
    t = run_pair({obj_code, raw_code}, reps, card, h, n, d);
    clear d
    r = t(:, 1) ./ t(:, 2);
    row.name = name;
    row.object = median(t(:, 1));
    row.raw = median(t(:, 2));
    row.ratio = median(r);
    [row.ratio_lo, row.ratio_hi] = quartiles(r);
    row.overhead = row.object - row.raw;
    row.goal = limit;
    if isnan(limit)
      row.met = [];
    else
      row.met = row.ratio <= limit;
    end
    row.t = t;
    rows(end + 1) = row;
  end
  close(card);
  fprintf('\n%s', report(rows, reps));
end

% t(rep, k): seconds per call of statement k, the statements run side by
% side in batches, their order alternating from one repetition to the next.
function t = run_pair(codes, reps, card, h, n, d)
  for k = 1:2                                   % load, fault in, warm up
    batch(codes{k}, 2, card, h, n, d);
  end
  per_call = batch(codes{2}, 5, card, h, n, d) / 5;
  K = max(1, min(200000, round(0.02 / max(per_call, 1e-9))));
  t = zeros(reps, 2);
  for r = 1:reps
    order = [1 2];
    if mod(r, 2) == 0
      order = [2 1];
    end
    for k = order
      t(r, k) = batch(codes{k}, K, card, h, n, d) / K;
    end
  end
end

% Seconds for K runs of one statement in a loop, as a script writes it.
function seconds = batch(code, K, card, h, n, d)
  seconds = 0;
  eval(sprintf('t0 = tic; for k = 1:K, %s end; seconds = toc(t0);', code));
end

function [lo, hi] = quartiles(x)
  x = sort(x(:));
  m = numel(x);
  at = @(p) interp1(1:m, x, 1 + (m - 1) * p);
  if m == 1
    lo = x;
    hi = x;
  else
    lo = at(0.25);
    hi = at(0.75);
  end
end

function text = report(rows, reps)
  out = {};
  out{end + 1} = sprintf(['ovrix_card against the raw commands on the card of identifier 0; ' ...
                          'median of %d repetitions, interquartile range of the ratio in ' ...
                          'brackets.\n\n'], reps);
  out{end + 1} = sprintf('| transfer | object | raw command | object ÷ raw | object − raw | goal |\n');
  out{end + 1} = sprintf('|---|---|---|---|---|---|\n');
  met = 0;
  goals = 0;
  for k = 1:numel(rows)
    r = rows(k);
    if isnan(r.goal)
      goal = '–';
    else
      goals = goals + 1;
      met = met + r.met;
      verdict = 'MISSED';
      if r.met
        verdict = 'met';
      end
      goal = sprintf('≤ %.2f×: %s', r.goal, verdict);
    end
    out{end + 1} = sprintf('| %s | %s | %s | %.2f (%.2f–%.2f) | %s | %s |\n', r.name, ...
                           human_time(r.object), human_time(r.raw), r.ratio, r.ratio_lo, ...
                           r.ratio_hi, signed_time(r.overhead), goal);
  end
  out{end + 1} = sprintf('\n%d of %d goals met.\n', met, goals);
  text = [out{:}];
end

function s = human_time(t)
  if abs(t) < 1e-3
    s = sprintf('%.2f µs', t * 1e6);
  elseif abs(t) < 1
    s = sprintf('%.2f ms', t * 1e3);
  else
    s = sprintf('%.2f s', t);
  end
end

function s = signed_time(t)
  s = human_time(t);
  if t >= 0
    s = ['+' s];
  end
end

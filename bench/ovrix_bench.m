function results = ovrix_bench(outdir, reps, widths)
  % OVRIX_BENCH  Times the ovrix commands on the path beside the host's
  % floors and beside fread/fwrite on tmpfs, in one run, and saves the times
  % in OUTDIR/results-<build>.bin for ovrix_bench_report, which makes the
  % table and the plot of both builds.
  %
  %   ovrix_bench(OUTDIR)         11 repetitions
  %   ovrix_bench(OUTDIR, REPS)
  %   ovrix_bench(OUTDIR, REPS, WIDTHS)   e.g. 32 alone, for a quick look
  %
  % Needs on the path: one build of the commands, build/ovrix (native,
  % .oct) or build/ovrix-mex (MEX), and build/bench (the reference
  % plug-ins). The floors of a read are the native floor (bench_oread*: the
  % result's storage allocated once and adopted by the array Octave keeps,
  % filled by one copy: the limit for an oct-file) and the MEX floor
  % (bench_read*: an uninitialised MEX result filled by one copy); a native
  % build is taken against its own floor and shown beside the MEX one too.
  % Run by scripts/bench, which also preloads the allocation counter
  % (without it the allocation column reads n/a).
  %
  % Method. Calls are timed in batches of K calls of one statement, in a
  % loop as a user writes it (x = ovrix_read32(h, 0, n);), K chosen so that a
  % batch of the floor takes about 20 ms (one call at 64 MiB). Within a
  % group (one direction, width and size) the variants run interleaved, in an
  % order that rotates from one repetition to the next, so that every ratio
  % is taken between batches run side by side; a figure is the median over
  % the repetitions, with the interquartile range in brackets.
  %
  % Allocations are counted around a batch of the same loop by
  % bench/alloc_count.c, preloaded; it tells those called from ovrix's own
  % files from those the host makes, and bench_allocs.mex switches it on and
  % off. OVRIX_BENCH_ALLOC_TRACE=1 in the environment prints the call stack of
  % each counted allocation.
  if nargin < 1 || isempty(outdir)
    outdir = pwd;
  end
  if nargin < 2 || isempty(reps)
    reps = 11;
  end
  page_output_immediately(true, 'local');

  cfg.reps = reps;
  cfg.target = 0.02;                 % seconds per batch
  cfg.widths = [8 16 32];
  if nargin >= 3 && ~isempty(widths)
    cfg.widths = widths;
  end
  cfg.sizes = {'1 element', '4 KiB', '1 MiB', '64 MiB'};
  cfg.bytes = [0 4096 2^20 2^26];    % 0: one element of the width
  cfg.counting = ~isempty(bench_allocs('stop'));
  [~, ~, ext] = fileparts(which('ovrix_init'));
  if strcmp(ext, '.oct')
    cfg.build = 'native';
  else
    cfg.build = 'mex';
  end

  bitfile = file_in_loadpath('ovrix_sample.bit');
  if isempty(bitfile)
    error('ovrix_bench: ovrix_sample.bit is not on the path (add build/ovrix)');
  end
  h = ovrix_init();
  close_card = onCleanup(@() ovrix_close(h));
  ovrix_config(h, bitfile);

  % glibc serves an allocation from fresh pages of its own (mmap) while it is
  % larger than a threshold that rises, up to 32 MiB, with the largest such
  % block freed so far. Free one of 16 MiB first, as any session that has
  % handled large arrays has, so that every variant at 1 MiB is served from
  % the heap and at 64 MiB from fresh pages, whatever ran before.
  primer = zeros(1, 2^21);
  clear primer

  % The card's 64 MiB and the peer's file hold the same pattern, so every
  % read copies real pages.
  pattern = repmat(uint8(mod(0:2^20-1, 251)), 1, 64);
  ovrix_write8(h, 0, pattern);
  peerfile = [tempname('/dev/shm', 'ovrix_bench_') '.bin'];
  fid = fopen(peerfile, 'w+');
  if fid < 0
    error('ovrix_bench: cannot make %s', peerfile);
  end
  drop_file = onCleanup(@() drop_peer(fid, peerfile));
  fwrite(fid, pattern, 'uint8');
  fflush(fid);
  clear pattern

  printf('ovrix benchmark, %s build: %d repetitions per figure, %s\n', cfg.build, reps, ...
         cpu_model());
  rows = {};
  for w = cfg.widths
    printf('  reads, %d-bit ...\n', w);
    rows = [rows, read_rows(cfg, w, h, fid)];
    printf('  writes, %d-bit ...\n', w);
    rows = [rows, write_rows(cfg, w, h, fid)];
  end
  printf('  information ...\n');
  rows = [rows, info_rows(cfg, h)];

  results.rows = rows;
  results.cfg = cfg;
  results.cpu = cpu_model();
  if ~exist(outdir, 'dir')
    mkdir(outdir);
  end
  file = fullfile(outdir, sprintf('results-%s.bin', cfg.build));
  save('-binary', file, 'results');
  printf('written: %s\n', file);
end

% ---- groups ------------------------------------------------------------------

function rows = read_rows(cfg, w, h, fid)
  cls = sprintf('int%d', w);
  pio = sprintf('ovrix_read%d', w);
  dma = sprintf('ovrix_read%d_dma', w);
  rows = {};
  for s = 1:numel(cfg.sizes)
    n = count_of(cfg, s, w);
    v = {};
    v{end+1} = variant(pio, sprintf('x = %s(h, 0, n);', pio));
    v{end+1} = variant(dma, sprintf('x = %s(h, 0, n);', dma));
    if strcmp(cfg.build, 'native')
      v{end+1} = variant('floor', sprintf('x = bench_oread%d(h, 0, n);', w));
      v{end+1} = variant('mex floor', sprintf('x = bench_read%d(h, 0, n);', w));
    else
      v{end+1} = variant('floor', sprintf('x = bench_read%d(h, 0, n);', w));
    end
    v{end+1} = variant('peer', sprintf('fseek(fid, 0, -1); x = fread(fid, [1 n], ''%s=>%s'');', ...
                                       cls, cls));
    d = [];
    if w == 32
      % What the host costs, beside the read floor.
      d = ones(1, n, cls);
      if strcmp(cfg.build, 'mex')
        v{end+1} = variant('zeroed', 'x = bench_read32z(h, 0, n);');
      end
      v{end+1} = variant('octave', 'x = zeros(1, n, ''int32''); x(:) = d;');
      v{end+1} = variant('octave copy', 'x = d; x(1) = 0;');
      if s == 1
        v{end+1} = variant('loop', '');
      end
    end
    g = run_group(cfg, v, 'floor', h, n, d, fid);
    g.size = s;
    g.bytes = n * w / 8;
    g.width = w;
    g.direction = 'read';
    rows{end+1} = g;
  end
end

function rows = write_rows(cfg, w, h, fid)
  cls = sprintf('int%d', w);
  pio = sprintf('ovrix_write%d', w);
  dma = sprintf('ovrix_write%d_dma', w);
  rows = {};
  for s = 1:numel(cfg.sizes)
    n = count_of(cfg, s, w);
    d = cast(mod(1:n, 100), cls);
    v = {};
    v{end+1} = variant(pio, sprintf('%s(h, 0, d);', pio));
    v{end+1} = variant(dma, sprintf('%s(h, 0, d);', dma));
    if strcmp(cfg.build, 'native')
      v{end+1} = variant('floor', 'bench_owrite(h, 0, d);');
    else
      v{end+1} = variant('floor', 'bench_write(h, 0, d);');
    end
    v{end+1} = variant('peer', sprintf('fseek(fid, 0, -1); fwrite(fid, d, ''%s'');', cls));
    if s == 1 && strcmp(cfg.build, 'native')
      v{end+1} = variant('empty', 'bench_oempty(h, 0, d);');
    elseif s == 1
      v{end+1} = variant('empty', 'bench_empty(h, 0, d);');
      if w == 32
        v{end+1} = variant('empty16', 'bench_empty_long(h, 0, d);');
      end
    end
    g = run_group(cfg, v, 'floor', h, n, d, fid);
    g.size = s;
    g.bytes = n * w / 8;
    g.width = w;
    g.direction = 'write';
    rows{end+1} = g;
  end
end

function rows = info_rows(cfg, h)
  v = {};
  v{end+1} = variant('ovrix_getinfo', '[o1, o2, o3, o4, o5, o6, o7, o8, o9, o10, o11] = ovrix_getinfo(h);');
  v{end+1} = variant('info floor', '[o1, o2, o3, o4, o5, o6, o7, o8, o9, o10, o11] = bench_info(h);');
  v{end+1} = variant('ovrix_getspaceinfo', '[o1, o2, o3, o4, o5] = ovrix_getspaceinfo(h, 1);');
  v{end+1} = variant('space floor', '[o1, o2, o3, o4, o5] = bench_record(h, 1);');
  v{end+1} = variant('ovrix_getbankinfo', '[o1, o2, o3, o4] = ovrix_getbankinfo(h, 1);');
  v{end+1} = variant('bank floor', '[o1, o2, o3, o4] = bench_record(h, 1);');
  g = run_group(cfg, v, 'info floor', h, 1, [], -1);
  g.size = 1;
  g.bytes = 0;
  g.width = 0;
  g.direction = 'info';
  rows = {g};
end

function n = count_of(cfg, s, w)
  if cfg.bytes(s) == 0
    n = 1;
  else
    n = cfg.bytes(s) / (w / 8);
  end
end

function v = variant(name, code)
  v.name = name;
  v.code = code;
end

% ---- measuring -----------------------------------------------------------------

% Runs every variant of a group REPS times, interleaved; t(rep, variant) is
% seconds per call. allocs(variant) is heap allocations per call counted
% around a batch of the same loop (NaN without the counter).
function g = run_group(cfg, v, calibrate_by, h, n, d, fid)
  nv = numel(v);
  names = cellfun(@(x) x.name, v, 'UniformOutput', false);
  for k = 1:nv                             % load, fault in, warm up
    batch(v{k}.code, 2, false, h, n, d, fid);
  end
  base = find(strcmp(names, calibrate_by), 1);
  per_call = batch(v{base}.code, 20, false, h, n, d, fid) / 20;
  K = max(1, min(200000, round(cfg.target / max(per_call, 1e-9))));
  t = zeros(cfg.reps, nv);
  for r = 1:cfg.reps
    for k = circshift(1:nv, [0, r])
      t(r, k) = batch(v{k}.code, K, false, h, n, d, fid) / K;
    end
  end
  allocs = nan(1, nv);
  own = nan(1, nv);
  if cfg.counting
    Ka = max(4, min(K, 1000));
    [~, empty] = batch('', Ka, true, h, n, d, fid);
    for k = 1:nv
      [~, a] = batch(v{k}.code, Ka, true, h, n, d, fid);
      allocs(k) = (a(1) - empty(1)) / Ka;
      own(k) = (a(4) - empty(4)) / Ka;
    end
  end
  g.names = names;
  g.t = t;
  g.K = K;
  g.allocs = allocs;
  g.own = own;
end

% K runs of one statement in a loop; seconds for the whole loop, and, when
% counting, [allocations bytes largest] over the loop.
function [seconds, counted] = batch(code, K, counting, h, n, d, fid)
  counted = [];
  if counting
    eval(sprintf('bench_allocs(''start''); for k = 1:K, %s end; counted = bench_allocs(''stop'');', ...
                 code));
    seconds = NaN;
  else
    eval(sprintf('t0 = tic; for k = 1:K, %s end; seconds = toc(t0);', code));
  end
end

% ---- the machine -----------------------------------------------------------------

function s = cpu_model()
  s = 'unknown CPU';
  txt = fileread('/proc/cpuinfo');
  m = regexp(txt, 'model name\s*:\s*([^\n]*)', 'tokens', 'once');
  if ~isempty(m)
    s = strtrim(m{1});
  end
end

function drop_peer(fid, name)
  fclose(fid);
  unlink(name);
end

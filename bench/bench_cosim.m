function rows = bench_cosim(reps)
  % BENCH_COSIM  Co-simulation figures: the commands on a simulated design
  % beside the plain virtual card and beside a bare C++ harness.
  %
  %   rows = bench_cosim()        7 repetitions
  %   rows = bench_cosim(REPS)
  %
  % Needs on the path build/ovrix (the plug-ins) and build/bench (the
  % harness, ovrix_cosim_harness); the design is the example register block,
  % build/designs/regblock.ovsim. Prints a markdown table and returns its
  % rows (struct array: figure, ovrix, reference, ratio, goal, met).
  %
  %   - a 1-word ovrix_read32 of a register of the design, against the same
  %     read on the plain virtual card (a bitstream loaded);
  %   - DMA of 64 KiB into and out of the design's block RAM, in bytes and
  %     in bus cycles (of aclk) per second of the host;
  %   - the bridge against the harness for the same transfers: the harness
  %     loads the same design file and drives its ports itself with the same
  %     transactions (same cycle count, two evaluations per cycle), which is
  %     as fast as the model runs. Goal: the commands within 1.3 times the
  %     harness for the 64 KiB transfers. The harness's 1-word read is shown
  %     for scale: a command's own fixed cost (the plain card's read) is
  %     some twenty times the simulation of that read.
  %
  % Figures are medians over the repetitions; in each repetition the
  % variants run side by side, the harness among them (a run of its own,
  % itself the median of 3).
  if nargin < 1 || isempty(reps)
    reps = 7;
  end
  plugins = fileparts(which('ovrix_init'));
  design = fullfile(fileparts(plugins), 'designs', 'regblock.ovsim');
  harness = file_in_loadpath('ovrix_cosim_harness');
  if isempty(harness)
    harness = fullfile(fileparts(plugins), 'bench', 'ovrix_cosim_harness');
  end
  if ~exist(design, 'file') || ~exist(harness, 'file')
    error('bench_cosim: needs %s and %s (a build with Verilator)', design, harness);
  end
  bitstream = file_in_loadpath('ovrix_sample.bit');

  ovrix_vcard('reset');
  sim = ovrix_init(0);
  plain = ovrix_init(5);
  close_cards = onCleanup(@() cellfun(@ovrix_close, {sim, plain}));
  ovrix_config(sim, design);
  ovrix_config(plain, bitstream);
  ram = 65536;
  words = uint32(0:16383) * 7;
  calls = 5000;      % 1-word reads per batch
  transfers = 10;    % 64 KiB transfers per batch

  t_sim = zeros(1, reps);
  t_plain = zeros(1, reps);
  t_write = zeros(1, reps);
  t_read = zeros(1, reps);
  c_write = 0;
  c_read = 0;
  floors = struct('read1', zeros(1, reps), 'write64k', zeros(1, reps), 'read64k', zeros(1, reps));
  cycles = struct();
  for r = 1:reps
    [status, out] = system(sprintf('"%s" "%s" 3', harness, design));
    if status ~= 0
      error('bench_cosim: the harness failed: %s', out);
    end
    for line = strsplit(strtrim(out), "\n")
      f = strsplit(strtrim(line{1}));
      floors.(f{1})(r) = str2double(f{2});
      cycles.(f{1}) = str2double(f{3});
    end
    tic;
    for k = 1:calls
      x = ovrix_read32(sim, 0, 1);
    end
    t_sim(r) = toc / calls;
    tic;
    for k = 1:calls
      x = ovrix_read32(plain, 0, 1);
    end
    t_plain(r) = toc / calls;
    [~, c0] = ovrix_vcard('time', 0);
    tic;
    for k = 1:transfers
      ovrix_write32_dma(sim, ram, words, 0);
    end
    t_write(r) = toc / transfers;
    [~, c1] = ovrix_vcard('time', 0);
    tic;
    for k = 1:transfers
      back = ovrix_read32_dma(sim, ram, 16384, 0, -4);
    end
    t_read(r) = toc / transfers;
    [~, c2] = ovrix_vcard('time', 0);
    c_write = (c1 - c0) / transfers;
    c_read = (c2 - c1) / transfers;
  end
  if ~isequal(back, words)
    error('bench_cosim: the design''s block RAM gave back other words');
  end

  if cycles.write64k ~= c_write || cycles.read64k ~= c_read
    warning('bench_cosim: the harness took %d and %d cycles, the bridge %d and %d', ...
            cycles.write64k, cycles.read64k, c_write, c_read);
  end

  m = @(v) median(v);
  rows = struct('figure', {}, 'ovrix', {}, 'reference', {}, 'ratio', {}, 'goal', {}, 'met', {});
  rows(end + 1) = bench_row('1-word ovrix_read32: simulated register / plain virtual card', ...
                            us(m(t_sim)), us(m(t_plain)), m(t_sim) / m(t_plain), '', true);
  for d = {{'write', t_write, c_write}, {'read', t_read, c_read}}
    [name, t, c] = d{1}{:};
    rows(end + 1) = bench_row(sprintf('DMA %s of 64 KiB, simulated block RAM', name), ...
                              sprintf('%.1f MB/s, %.1f M cycles/s', 65536 / m(t) / 1e6, c / m(t) / 1e6), ...
                              sprintf('%d cycles of aclk', c), NaN, '', true);
  end
  for d = {{'write', t_write, floors.write64k}, {'read', t_read, floors.read64k}}
    [name, t, h] = d{1}{:};
    ratio = m(t) / m(h);
    rows(end + 1) = bench_row(sprintf('bridge / harness: DMA %s of 64 KiB', name), ...
                              ms(m(t)), ms(m(h)), ratio, '<= 1.3', ratio <= 1.3);
  end
  rows(end + 1) = bench_row('bare harness: the same 1-word read of the register', '', ...
                            sprintf('%s (%d cycles of aclk)', us(m(floors.read1)), cycles.read1), ...
                            NaN, '', true);

  bench_print(rows, sprintf(['(%d repetitions; medians. The harness loads the same design ' ...
                             'file: %s)'], reps, design));
end

function s = us(t)
  s = sprintf('%.2f us', t * 1e6);
end

function s = ms(t)
  s = sprintf('%.3f ms', t * 1e3);
end

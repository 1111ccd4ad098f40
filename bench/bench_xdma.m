function rows = bench_xdma(maker, reps)
  % BENCH_XDMA  The xdma backend over a folder in tmpfs, beside the virtual
  % card and beside bare pread/pwrite of the same bytes.
  %
  %   rows = bench_xdma(MAKER)        7 repetitions
  %   rows = bench_xdma(MAKER, REPS)
  %
  % MAKER is the script that lays out a folder of plain files as the
  % driver's nodes (tests/xdma_root.sh); the folder goes to /dev/shm, its
  % user node and its channels one 4 GiB sparse memory file. Needs on the
  % path build/ovrix (the plug-ins) and build/bench (bench_pread,
  % bench_pwrite). Prints a markdown table and returns its rows (struct
  % array: figure, ovrix, reference, ratio, goal, met).
  %
  %   - 64 MiB DMA read and write on channel 0 through the xdma backend,
  %     beside the virtual card's and beside bench_pread / bench_pwrite,
  %     which move the same bytes between the same node and a fresh array
  %     (a read) or the array as it lies (a write) with nothing in between.
  %     Goal: within 1.10 times the bare floor: the backend copies nothing
  %     of its own.
  %   - a 1-word ovrix_read32 through the mapped user BAR, beside the same
  %     read on the virtual card. Goal: within 1.10 times.
  %
  % Medians over the repetitions; in each, the virtual card, the xdma
  % backend and the floors run in turn (the backend is chosen when a card
  % is opened while none is open, so each repetition opens both afresh).
  if nargin < 2 || isempty(reps)
    reps = 7;
  end
  root = sprintf('/dev/shm/ovrix_bench_xdma_%d', getpid());
  [status, out] = system(sprintf('sh "%s" "%s" 0', maker, root));
  if status ~= 0
    error('bench_xdma: cannot lay out %s: %s', root, out);
  end
  cleanup = onCleanup(@() system(sprintf('rm -rf "%s"', root)));
  c2h = fullfile(root, 'dev', 'xdma0_c2h_0');
  h2c = fullfile(root, 'dev', 'xdma0_h2c_0');
  bitstream = file_in_loadpath('ovrix_sample.bit');

  n = 16 * 1024 * 1024;                 % 64 MiB of uint32
  words = uint32(mod(0:n - 1, 65521));
  calls = 5000;                         % 1-word reads per batch
  t = struct('vread', zeros(1, reps), 'vwrite', zeros(1, reps), 'xread', zeros(1, reps), ...
             'xwrite', zeros(1, reps), 'fread', zeros(1, reps), 'fwrite', zeros(1, reps), ...
             'v1', zeros(1, reps), 'x1', zeros(1, reps));
  for r = 1:reps
    for backend = {'virtual', 'xdma'}
      setenv('OVRIX_BACKEND', backend{1});
      setenv('OVRIX_XDMA_ROOT', root);
      h = ovrix_init(0);
      if strcmp(backend{1}, 'virtual')
        ovrix_config(h, bitstream);
      end
      tag = backend{1}(1);
      tic;
      ovrix_write32_dma(h, 0, words, 0);
      t.([tag 'write'])(r) = toc;
      tic;
      back = ovrix_read32_dma(h, 0, n, 0, -4);
      t.([tag 'read'])(r) = toc;
      if ~isequal(back, words)
        ovrix_close(h);
        error('bench_xdma: the %s card gave back other words', backend{1});
      end
      clear back;
      tic;
      for k = 1:calls
        x = ovrix_read32(h, 0, 1);
      end
      t.([tag '1'])(r) = toc / calls;
      ovrix_close(h);
    end
    tic;
    bench_pwrite(h2c, 0, words);
    t.fwrite(r) = toc;
    tic;
    back = bench_pread(c2h, 0, n);
    t.fread(r) = toc;
    clear back;
  end
  unsetenv('OVRIX_BACKEND');
  unsetenv('OVRIX_XDMA_ROOT');

  m = structfun(@median, t, 'UniformOutput', false);
  rows = struct('figure', {}, 'ovrix', {}, 'reference', {}, 'ratio', {}, 'goal', {}, 'met', {});
  for d = {{'read', 'ovrix_read32_dma', m.xread, m.fread, m.vread}, ...
           {'write', 'ovrix_write32_dma', m.xwrite, m.fwrite, m.vwrite}}
    [way, cmd, x, f, v] = d{1}{:};
    rows(end + 1) = bench_row(sprintf('64 MiB DMA %s (%s): xdma backend / bare p%s', way, cmd, way), ...
                              mbs(x), mbs(f), x / f, '<= 1.10', x / f <= 1.10);
    rows(end + 1) = bench_row(sprintf('64 MiB DMA %s: xdma backend / virtual card', way), ...
                              mbs(x), mbs(v), x / v, '', true);
  end
  rows(end + 1) = bench_row('1-word ovrix_read32: mapped user BAR / virtual card', ...
                            us(m.x1), us(m.v1), m.x1 / m.v1, '<= 1.10', m.x1 / m.v1 <= 1.10);

  bench_print(rows, sprintf('(%d repetitions; medians; the folder in /dev/shm)', reps));
end

function s = mbs(t)
  s = sprintf('%.1f ms (%.0f MB/s)', t * 1e3, 64 * 1048576 / t / 1e6);
end

function s = us(t)
  s = sprintf('%.2f us', t * 1e6);
end

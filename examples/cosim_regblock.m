% cosim_regblock.m - build a hardware design of ours, load it into the virtual
% card's FPGA, drive it through the ovrix commands, and plot what it computed.
%
% The design, designs/regblock.sv beside this script, is a register block on
% the card's local bus (an AXI4 slave): an ID, a free-running counter, an
% adder, and a block RAM with an engine that replaces its words by their
% running sum, one word per clock cycle. ovrix_simbuild compiles it with
% Verilator into a simulated design file (in the temporary folder, built
% again only when the source is newer); ovrix_config loads it as the FPGA's
% configuration. The commands below are the ones a script would send to the
% real card with this design in its FPGA.
%
% The plot shows the samples written to the RAM and the running sum the
% design computed, beside Octave's cumsum of the same samples. With a
% display it opens in a figure window; without one it is saved as
% cosim_regblock.png in the folder that was current when you started the
% script, or in the temporary folder when that one is not writable or the
% script was started with run() (which changes into the script's folder). It
% needs Verilator, make and g++ (Debian: verilator, make, g++).

here = fileparts(mfilename('fullpath'));
out_folder = pwd;
callers = dbstack;
started_by_run = numel(callers) > 1 && strcmp(callers(2).name, 'run');
[ok, attributes] = fileattrib(out_folder);
if (started_by_run && strcmp(out_folder, here)) || ~ok || ~attributes.UserWrite
  out_folder = tempdir;
end
is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;

% Register offsets of the design (see designs/regblock.sv).
ID = 0; CONTROL = 4; STATUS = 8; COUNTER = 12; A = 16; B = 20; SUM = 24; CARRY = 28;
LENGTH = 32; RAM = 65536;

file = ovrix_simbuild(fullfile(here, 'designs', 'regblock.sv'), 'regblock', ...
                      fullfile(tempdir, 'ovrix_regblock.ovsim'));
h = ovrix_init();
try
  ovrix_config(h, file);
  ovrix_setclockrate(h, 0, 100);                       % aclk at 100 MHz
  fprintf('design ID 0x%08x\n', ovrix_read32(h, ID, 1, 1));

  % The adder: 32 bits and a carry.
  ovrix_write32(h, A, uint32([3000000000 2000000000]));   % A and B in one transfer
  sum_carry = ovrix_read32(h, SUM, 2, 1);
  fprintf('A + B = %u, carry %u\n', sum_carry(1), sum_carry(2));

  % The counter runs while the card works: two reads, some cycles apart.
  c = [ovrix_read32(h, COUNTER, 1, 1) ovrix_read32(h, COUNTER, 1, 1)];
  fprintf('counter %u, then %u\n', c(1), c(2));

  % Samples into the block RAM by DMA, then the engine sums them while the
  % script polls its status register.
  n = 1000;
  x = int32(round(200 * sin(2 * pi * (1:n) / 250) + 50 * cos(2 * pi * (1:n) / 37)));
  ovrix_write32_dma(h, RAM, x, 0);
  ovrix_write32(h, LENGTH, uint32(n));
  ovrix_write32(h, CONTROL, uint32(1));
  % The design runs only while the card works, so between polls the script
  % lets it run for 100 cycles of aclk (1 us), as time would pass on a card.
  polls = 0;
  while bitand(ovrix_read32(h, STATUS, 1, 1), 1)
    polls = polls + 1;
    ovrix_vcard('run', h, 100);
  end
  running = ovrix_read32_dma(h, RAM, n, 0);
  [t, cycles] = ovrix_vcard('time', 0);
  fprintf('the engine summed %d words while the script polled %d times\n', n, polls);
  fprintf('simulated time %.2f us, %d cycles of aclk\n', t * 1e6, cycles);

  % What a design answers to an offset it does not decode.
  try
    ovrix_read32(h, 4096, 1);
  catch err
    fprintf('as expected: %s\n', err.message);
  end
catch err
  ovrix_close(h);      % close the card whatever went wrong, then report it
  rethrow(err);
end
ovrix_close(h);

expected = int32(cumsum(double(x)));
if ~isequal(running, expected)
  error('cosim_regblock: the design''s running sum differs from cumsum in %d places', ...
        sum(running ~= expected));
end
fprintf('running sum of %d samples: ok\n', n);

% Plot it: on screen when there is a display, else into a PNG file.
if is_octave
  can_plot = ~isempty(available_graphics_toolkits());
  headless = ~have_window_system();
else
  can_plot = true;
  headless = ~usejava('desktop');
end
plotted = false;
if can_plot
  try
    if headless
      fig = figure('visible', 'off', 'position', [100 100 900 600]);
    else
      fig = figure('position', [100 100 900 600]);
    end
    k = 1:n;
    subplot(2, 1, 1);
    plot(k, double(x), 'b-');
    xlim([1 n]);
    title('samples written to the design''s block RAM');
    ylabel('sample');
    subplot(2, 1, 2);
    every = 1:20:n;
    plot(k, double(running), 'r-', k(every), double(expected(every)), 'ko', 'markersize', 4);
    xlim([1 n]);
    ylim([min(double(running)) - 1000, 1.6 * max(double(running)) + 1000]);
    legend('running sum computed by the design', 'cumsum in Octave (every 20th)', ...
           'location', 'northeast');
    xlabel('word');
    ylabel('running sum');
    if headless
      png = fullfile(out_folder, 'cosim_regblock.png');
      device = '-dpng';
      if is_octave && strcmp(graphics_toolkit(fig), 'gnuplot')
        device = '-dpngcairo';   % gnuplot's own PNG terminal, no Ghostscript needed
      end
      print(fig, png, device);
      close(fig);
      fprintf('plot saved as %s\n', png);
    end
    plotted = true;
  catch err
    fprintf('no plot (%s)\n', err.message);
  end
end
if ~plotted
  fprintf('running sum: min %d, max %d, last %d\n', min(running), max(running), running(end));
end

% dma_loopback_plot.m - write a waveform to the card of identifier 0 by DMA,
% read it back, check it, and plot what came back.
%
% With a display the plot opens in a figure window. Without one (octave-cli
% on a server, a test run) it is saved as dma_loopback.png in the folder that
% was current when you started the script, or in the temporary folder when
% that one is not writable; the script prints where. With no graphics at all
% it prints a summary instead. Run it with the ovrix commands and ovrix_card on
% the path (addpath('build/ovrix'), or pkg load ovrix); without a real card
% library it drives the virtual card.
%
% run(FILE) changes into the script's own folder while the script runs (for
% an installed package, a folder inside the package) and hides the folder it
% was called from. Started that way the script does not write into its own
% folder: the PNG goes to the temporary folder. Start it with source(FILE) to
% have it in your current folder.

% The sample design beside this script, else wherever it is on the path.
here = fileparts(mfilename('fullpath'));
% The folder for the PNG: the current one, unless run() has changed into
% this script's folder (see above), or it is not writable.
out_folder = pwd;
callers = dbstack;
started_by_run = numel(callers) > 1 && strcmp(callers(2).name, 'run');
[ok, attributes] = fileattrib(out_folder);
if (started_by_run && strcmp(out_folder, here)) || ~ok || ~attributes.UserWrite
  out_folder = tempdir;
end
bitstream = fullfile(here, 'ovrix_sample.bit');
if ~exist(bitstream, 'file')
  bitstream = 'ovrix_sample.bit';      % load finds it on the path
end
is_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;

% A decaying tone with a faster one on top: whole numbers that fit 16 bits,
% which dmawrite sends as int16 words by value.
n = 2048;
t = (0:n - 1) / n;
wave = round(12000 * sin(2 * pi * 5 * t) .* exp(-2 * t) + 3000 * sin(2 * pi * 60 * t));
offset = 65536;        % byte offset in the card's local address space
channel = 0;           % DMA channel

% The card object closes the card when the variable card goes: by close(card)
% below, or, should anything on the way fail, when card is cleared or this
% script runs again (in a function, when the function ends).
card = ovrix_card();
load(card, bitstream);
dmawrite(card, offset, wave, 'int16', channel);
back = dmaread(card, offset, n, 'int16', channel);
close(card);

if ~isequal(double(back), wave)
  error('dma_loopback_plot: %d of %d samples came back different', sum(double(back) ~= wave), n);
end
fprintf('DMA loopback of %d 16-bit samples on channel %d: ok\n', n, channel);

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
    x = 0:n - 1;
    subplot(2, 1, 1);
    % Written as a line, read back as markers on every 16th sample.
    every = 1:16:n;
    plot(x, double(wave), 'b-', x(every), double(back(every)), 'ro', 'markersize', 4);
    xlim([0 n - 1]);
    legend('written', 'read back (every 16th sample)', 'location', 'southeast');
    title(sprintf('DMA loopback, %d samples on channel %d', n, channel));
    ylabel('sample');
    subplot(2, 1, 2);
    plot(x, double(back) - double(wave), 'k');
    xlim([0 n - 1]);
    ylim([-1 1]);
    xlabel('sample index');
    ylabel('read - written');
    if headless
      png = fullfile(out_folder, 'dma_loopback.png');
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
  fprintf('read back: min %d, max %d, first samples %s\n', min(back), max(back), ...
          mat2str(double(back(1:8))));
end

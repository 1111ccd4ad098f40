function ab_sum = regblock_session(design)
% REGBLOCK_SESSION  One script for every card: the register block of
% examples/designs/regblock.sv, or a card's plain memory.
%   AB_SUM = regblock_session(DESIGN)
%
%   Opens the card of identifier 0, loads DESIGN into its FPGA (a bitstream,
%   or a simulated design file made by ovrix_simbuild), writes the registers
%   A and B (offsets 0x10 and 0x14), reads back A, B and SUM (0x18: A + B on
%   the register block), and moves 1024 samples through the block RAM at
%   0x10000 by DMA on channel 0. The same lines run on the virtual card, on
%   the register block simulated on its FPGA, and on a real card through the
%   xdma driver (OVRIX_BACKEND=xdma): see the README.
%
%   Example
%     regblock_session('ovrix_sample.bit')                       % [40 2 x]
%     regblock_session(ovrix_simbuild('examples/designs/regblock.sv'))  % [40 2 42]
card = ovrix_card(0);
load(card, design);
write(card, 16, [40 2], 'uint32');           % registers A and B
ab_sum = read(card, 16, 3, 'uint32');        % A, B, SUM
samples = int16(-512:511);
dmawrite(card, 65536, samples);              % the block RAM, channel 0
back = dmaread(card, 65536, numel(samples), 'int16');
assert(isequal(back, samples), 'the block RAM gave back other samples');
fprintf('A %d, B %d, SUM %d; %d samples through the block RAM by DMA: ok\n', ...
        ab_sum, numel(samples));
end

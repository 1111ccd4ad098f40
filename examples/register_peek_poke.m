% register_peek_poke.m - write and read back a few 32-bit registers of the
% card of identifier 0 by programmed transfer, and print them.
%
% A design exposes its registers as 32-bit words in the card's local address
% space; here four of them sit at byte offsets 0, 4, 8 and 12. Run this with
% the ovrix commands and ovrix_card on the path (addpath('build/ovrix'), or
% pkg load ovrix); without a real card library it drives the virtual card.

% The sample design beside this script; load finds it on the path otherwise.
bitstream = fullfile(fileparts(mfilename('fullpath')), 'ovrix_sample.bit');
if ~exist(bitstream, 'file')
  bitstream = 'ovrix_sample.bit';
end

names   = {'CONTROL', 'STATUS', 'COUNT', 'SCRATCH'};
offsets = [0 4 8 12];                    % byte offsets, one 32-bit word apart
values  = [1 hex2dec('80000000') 1000 hex2dec('CAFEF00D')];

% The card object closes the card when the variable card goes: by close(card)
% below, or, should anything on the way fail, when card is cleared or this
% script runs again (in a function, when the function ends).
card = ovrix_card();
load(card, bitstream);

% Poke each register on its own, then peek at all four in one read. The
% values are plain numbers: write sends them as 32-bit words by value.
for k = 1:numel(names)
  write(card, offsets(k), values(k), 'uint32');
end
regs = read(card, offsets(1), numel(names));   % uint32 by default

fprintf('%-8s  %-6s  %-10s  %-10s\n', 'register', 'offset', 'wrote', 'read');
for k = 1:numel(names)
  fprintf('%-8s  0x%04x  0x%08x  0x%08x\n', names{k}, offsets(k), values(k), regs(k));
end
if ~isequal(double(regs), values)
  error('register_peek_poke: the registers read back differ from those written');
end

% Read-modify-write: set bit 4 of CONTROL and leave the others as they are.
control = read(card, 0, 1);
write(card, 0, bitor(control, uint32(16)));    % uint32 already: no type needed
fprintf('CONTROL after setting bit 4: 0x%08x\n', read(card, 0, 1));
close(card);
fprintf('registers: ok\n');

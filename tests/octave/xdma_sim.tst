## The xdma backend against a simulated design behind the driver's nodes:
## ovrix-xdma-sim serves the register block of examples/designs/regblock.sv
## (started by tests/xdma_sim/with_stand_in.sh, which sets OVRIX_XDMA_ROOT
## and OVRIX_XDMA_PROGRAM), and the commands reach it as they reach a real
## card, through the backend's system calls.

%!shared designs, status
%! designs = fullfile(fileparts(fileparts(which('ovrix_init'))), 'designs');
%! status = @(code) ovrix_vcard('status', code);

%!test
%! ## 32-bit programmed words on the design's registers, DMA into its block
%! ## RAM, and its engine polled until done.
%! assert(ovrix_vcard('backend'), 'xdma');
%! h = ovrix_init();
%! assert(ovrix_read32(h, 0, 1, 1), uint32(hex2dec('52454731')));   # ID "REG1"
%! ovrix_write32(h, 16, uint32([4000000000 500000000]));              # A, B
%! assert(ovrix_read32(h, 24, 2, 1), uint32([205032704 1]));          # SUM, CARRY
%! words = uint32(1:1000) * 3;
%! ovrix_write32_dma(h, 65536, words, 0);
%! assert(ovrix_read32_dma(h, 65536, 1000, 1, -4), words);
%! ovrix_write32(h, 32, uint32(1000));                                # LENGTH
%! ovrix_write32(h, 4, uint32(1));                                    # CONTROL: start
%! polls = 0;
%! while (bitand(ovrix_read32(h, 8, 1, 1), 1))
%!   polls += 1;
%! end
%! assert(polls > 0);
%! assert(ovrix_read32_dma(h, 65536, 1000, 0, -4), uint32(cumsum(double(words))));
%! ## Bytes at odd ends go with partial strobes, the words around them kept.
%! ovrix_write32_dma(h, 69632, uint32([0 0 0]));
%! ovrix_write8_dma(h, 69632 + 3, uint8([1 2 3 4 5]));
%! assert(ovrix_read8_dma(h, 69632, 12, 1), int8([0 0 0 1 2 3 4 5 0 0 0 0]));
%! ovrix_close(h);

%!test
%! ## What the design refuses comes back as the driver's failure, with the
%! ## reason; 16-bit words cannot reach a BAR that the node does not map.
%! h = ovrix_init();
%! msg = errmsg(@() ovrix_write32(h, 0, uint32(1)));                  # ID is read only: SLVERR
%! assert(strncmp(msg, ['ovrix_write32: Failed to write data: ' status(34)], 58), msg);
%! assert(! isempty(strfind(msg, 'Input/output error')), msg);
%! assert(errmsg(@() ovrix_read16(h, 0, 1)), ...
%!        ['ovrix_read16: Failed to read data: ' status(33)]);
%! assert(ovrix_read32(h, 36, 1, 1), ovrix_read32(h, 36, 1, 1));      # the card goes on
%! ovrix_close(h);

%!test
%! ## ovrix_config loads another design onto the stand-in through the
%! ## backend's own loading path (OVRIX_XDMA_PROGRAM runs ovrix-xdma-sim
%! ## --load); a file that is not a design is refused with the reason.
%! h = ovrix_init();
%! ovrix_config(h, fullfile(designs, 'ovrix_template.ovsim'));
%! ovrix_write32(h, 8, uint32(42));
%! assert(ovrix_read32(h, 0, 3, 1), uint32([0 0 42]));
%! bad = fullfile(fileparts(which('ovrix_init')), 'ovrix_sample.bit');
%! [id, msg] = errid(@() ovrix_config(h, bad));
%! assert(! isempty(strfind(msg, status(36))), msg);
%! assert(ovrix_read32(h, 8, 1, 1), uint32(42));                      # the template still runs
%! ovrix_config(h, fullfile(designs, 'regblock.ovsim'));
%! assert(ovrix_read32(h, 0, 1, 1), uint32(hex2dec('52454731')));
%! ovrix_close(h);

%!test
%! ## The same script as on every card (examples/regblock_session.m).
%! addpath(fullfile(fileparts(file_in_loadpath('run_tst.m')), '..', '..', 'examples'));
%! out = evalc('ab_sum = regblock_session(fullfile(designs, ''regblock.ovsim''));');
%! assert(ab_sum, uint32([40 2 42]));
%! assert(ovrix_vcard('handles'), 0);

## Simulated designs on the virtual card, as an Octave user drives them: the
## register block of examples/designs/regblock.sv, the template design and
## the probe of tests/designs, built by the CMake build into build/designs.

%!shared designs, regblock, template, probe
%! designs = fullfile(fileparts(fileparts(which('ovrix_init'))), 'designs');
%! regblock = fullfile(designs, 'regblock.ovsim');
%! template = fullfile(designs, 'ovrix_template.ovsim');
%! probe = fullfile(designs, 'axi_probe.ovsim');

%!test
%! ## Every programmed command on the design's registers: the adder adds, the
%! ## counter runs while the card works, words land in their own lanes.
%! ovrix_vcard('reset');
%! h = ovrix_init();
%! ovrix_config(h, regblock);
%! assert(ovrix_read32(h, 0, 1, 1), uint32(hex2dec('52454731')));   # ID
%! ovrix_write32(h, 16, uint32([4000000000 500000000]));              # A, B
%! assert(ovrix_read32(h, 24, 2, 1), uint32([205032704 1]));          # SUM, CARRY
%! ovrix_write32(h, 36, int32(-2));                                   # SCRATCH
%! assert(ovrix_read32(h, 36, 1), int32(-2));
%! ovrix_write16(h, 38, uint16(4660));                                # its upper half
%! assert(ovrix_read16(h, 36, 2, 1), uint16([65534 4660]));
%! ovrix_write8(h, 37, uint8(171));                                   # its byte 1
%! assert(ovrix_read8(h, 36, 4, 1), uint8([254 171 52 18]));
%! assert(ovrix_read8(h, 39, 1), int8(18));
%! c = ovrix_read32(h, 12, 3, 1);                                     # COUNTER, A, B
%! assert(ovrix_read32(h, 12, 1, 1) > c(1));
%! ## The burst option moves runs of words into the block RAM.
%! words = uint32(1:1000) * 3;
%! ovrix_write32(h, 65536, words, 2);
%! assert(ovrix_read32(h, 65536, 1000, 3), words);
%! ovrix_close(h);

%!test
%! ## Every DMA command, unaligned ends included, on both channels; the
%! ## design's engine sums the RAM while a script polls its status.
%! ovrix_vcard('reset');
%! h = ovrix_init();
%! ovrix_config(h, regblock);
%! x = int32(round(1000 * sin((1:2000) / 50)));
%! ovrix_write32_dma(h, 65536, x, 0);
%! assert(ovrix_read32_dma(h, 65536, 2000, 1), x);
%! ovrix_write32(h, 32, uint32(2000));                                # LENGTH
%! ovrix_write32(h, 4, uint32(1));                                    # start
%! polls = 0;
%! while bitand(ovrix_read32(h, 8, 1, 1), 1)
%!   polls = polls + 1;
%! end
%! assert(polls > 10);                                                # it took time
%! assert(ovrix_read32_dma(h, 65536, 2000, 0, 4), int32(cumsum(double(x))));
%! ## 8- and 16-bit DMA at odd offsets reach exactly their bytes.
%! ovrix_write32_dma(h, 70000, zeros(1, 16, 'uint32'));
%! ovrix_write8_dma(h, 70001, uint8([1 2 3 4 5]), 1);
%! assert(ovrix_read8_dma(h, 70000, 8, 0), int8([0 1 2 3 4 5 0 0]));
%! ovrix_write16_dma(h, 70010, int16([-1 300]));
%! assert(ovrix_read16_dma(h, 70010, 2), int16([-1 300]));
%! assert(ovrix_read32_dma(h, 70008, 12, 1, -1), uint8([0 0 255 255 44 1 0 0 0 0 0 0]));
%! assert(ovrix_read32_dma(h, 70011, 1, 1, -2), typecast(uint8([255 44]), 'uint16'));
%! assert(ovrix_vcard('events'), 0);
%! ovrix_close(h);

%!test
%! ## The design's error responses, the cycle limit and $finish, as messages.
%! ovrix_vcard('reset');
%! h = ovrix_init();
%! ovrix_config(h, regblock);
%! assert(errmsg(@() ovrix_write32(h, 0, uint32(1))), ...
%!        'ovrix_write32: Failed to write data: The design answered SLVERR (slave error): write at 0x00000000');
%! assert(errmsg(@() ovrix_read16_dma(h, 256, 4)), ...
%!        'ovrix_read16_dma: Failed to read data: The design answered DECERR (decode error): read at 0x00000100');
%! assert(ovrix_read8(h, 3, 1, 1), uint8(82));                      # the ID's top byte
%! assert(errmsg(@() ovrix_read16(h, 1, 1)), ...
%!        'ovrix_read16: Failed to read data: The card takes words only at offsets that are multiples of their size: 16-bit words at offset 0x00000001');
%! ovrix_write32(h, 36, uint32(9));                                   # still usable
%! assert(ovrix_read32(h, 36, 1), int32(9));
%! ## A design that never answers: the cycle limit ends the transfer.
%! ovrix_config(h, probe);
%! assert(ovrix_vcard('cycle_limit'), 1e6);
%! ovrix_vcard('cycle_limit', 2000);
%! assert(errmsg(@() ovrix_read32(h, hex2dec('3800000'), 1)), ...
%!        ['ovrix_read32: Failed to read data: The design did not complete a transaction within ' ...
%!         'the cycle limit: a read at 0x03800000 waited 2000 cycles of aclk for arready']);
%! ovrix_write32(h, 64, uint32(5));
%! assert(ovrix_read32(h, 64, 1), int32(5));
%! ## $finish unloads the design; Octave carries on; loading it again works.
%! msg = errmsg(@() ovrix_write32(h, hex2dec('3000014'), uint32(1)));
%! prefix = ['ovrix_write32: Failed to write data: The design ended the simulation with ' ...
%!           '$finish and is unloaded: $finish at '];
%! assert(strncmp(msg, prefix, numel(prefix)), msg);
%! assert(! isempty(strfind(msg, 'axi_probe.sv:')), msg);
%! assert(errmsg(@() ovrix_read32(h, 64, 1)), ...
%!        'ovrix_read32: Failed to read data: The FPGA is not configured: load a bitstream first');
%! assert(ovrix_vcard('design', 0).file, '');
%! ovrix_config(h, probe);
%! assert(ovrix_read32(h, 64, 1), int32(0));
%! ovrix_close(h);

%!test
%! ## Two cards, two designs, and `clear all` between: both keep their state.
%! ovrix_vcard('reset');
%! a = ovrix_init(0);
%! b = ovrix_init(5);
%! ovrix_config(a, regblock);
%! ovrix_config(b, template);
%! ovrix_write32(a, 36, uint32(111));
%! ovrix_write32(b, 4, uint32(222));
%! setenv('OVRIX_TEST_HANDLES', sprintf('%u %u', a, b));
%! clear all
%! h = uint32(str2num(getenv('OVRIX_TEST_HANDLES')));
%! assert(ovrix_read32(h(1), 36, 1), int32(111));
%! assert(ovrix_read32(h(2), 4, 1), int32(222));
%! s = ovrix_vcard('design', 1);
%! assert({s.top, s.bus}, {'ovrix_template', 'AXI4-Lite'});
%! assert(ovrix_vcard('design', 0).bus, 'AXI4');
%! clear functions
%! assert(ovrix_read32(h(1), 0, 1, 1), uint32(hex2dec('52454731')));
%! ovrix_close(h(1));
%! ovrix_close(h(2));
%! unsetenv('OVRIX_TEST_HANDLES');
%! ## `clear all` took the shared variables too: the next blocks want them.
%! designs = fullfile(fileparts(fileparts(which('ovrix_init'))), 'designs');
%! regblock = fullfile(designs, 'regblock.ovsim');
%! template = fullfile(designs, 'ovrix_template.ovsim');
%! probe = fullfile(designs, 'axi_probe.ovsim');

%!test
%! ## Clocks set the simulated period; time moves with the card's work.
%! ovrix_vcard('reset');
%! h = ovrix_init();
%! ovrix_config(h, regblock);
%! [t, cycles] = ovrix_vcard('time', 0);
%! assert([t cycles], [17 * 10e-9, 17], 1e-15);                      # reset at 100 MHz
%! assert(ovrix_setclockrate(h, 0, 25), 25e6, 1);
%! ovrix_vcard('run', 0, 1000);
%! [t2, cycles2] = ovrix_vcard('time', 0);
%! assert(cycles2 - cycles, 1000);
%! assert(t2 - t, 1000 * 40e-9, 1e-12);
%! assert(ovrix_vcard('time', 0), t2);                                # nothing runs between calls
%! c = ovrix_read32(h, 12, 1, 1);
%! assert(double(ovrix_read32(h, 12, 1, 1) - c) > 0);
%! ## A waveform dump, for GTKWave.
%! vcd = [tempname() '.vcd'];
%! ovrix_vcard('trace', 0, vcd);
%! assert(ovrix_vcard('design', 0).trace_file, vcd);
%! ovrix_write32(h, 16, uint32(7));
%! ovrix_vcard('trace', 0);
%! text = fileread(vcd);
%! delete(vcd);
%! assert(! isempty(strfind(text, '$enddefinitions')));
%! assert(! isempty(strfind(text, 's_axi_wdata')));
%! ovrix_close(h);

%!test
%! ## ovrix_vcard's design requests say what is wrong.
%! ovrix_vcard('reset');
%! assert(errmsg(@() ovrix_vcard('run', 0, 10)), ...
%!        'ovrix_vcard: card 0 holds no simulated design (ovrix_config loads one)');
%! assert(errmsg(@() ovrix_vcard('time', 1)), ...
%!        'ovrix_vcard: card 1 holds no simulated design (ovrix_config loads one)');
%! assert(errmsg(@() ovrix_vcard('design', 2)), 'ovrix_vcard: no virtual card of index 2');
%! assert(errmsg(@() ovrix_vcard('cycle_limit', 0)), ...
%!        'ovrix_vcard: cycle limit (input 2) must be a whole number from 1 to 2^53; got 0');
%! h = ovrix_init();
%! ovrix_config(h, template);
%! assert(errmsg(@() ovrix_vcard('run', 0, 1.5)), ...
%!        'ovrix_vcard: cycle count (input 3) must be a whole number from 0 to 2^53; got 1.5');
%! assert(errmsg(@() ovrix_vcard('trace', 0, 'wave.fst')), ...
%!        ['ovrix_vcard: Cannot start the waveform dump: this design writes vcd waveforms (its ' ...
%!         'waveform format is chosen when it is built); name the file .vcd']);
%! assert(errmsg(@() ovrix_vcard('trace', 0, 3)), ...
%!        'ovrix_vcard: waveform file (input 3) must be a file name');
%! library = fullfile(fileparts(which('ovrix_init')), 'libovrix_osevent.so');
%! assert(errmsg(@() ovrix_config(h, library)), ...
%!        sprintf(['ovrix_config: Failed to load the bitstream ''%s'': Cannot load the simulated ' ...
%!                 'design file: not a design file made by ovrix_simbuild (it has no ' ...
%!                 'ovrix_design_entry)'], library));
%! assert(ovrix_vcard('design', 0).top, 'ovrix_template');            # as it was
%! ovrix_close(h);

%!test
%! ## A card named by its handle, by an ovrix_card, or by its place in the
%! ## list: card 1 (identifier 5) is the same card all three ways.
%! ovrix_vcard('reset');
%! h = ovrix_init(5);
%! ovrix_config(h, template);
%! card = ovrix_card('index', 1);
%! assert(ovrix_vcard('index', h), 1);
%! assert(card.Index, 1);
%! assert(card.Info.CardID, 5);
%! assert(! isempty(strfind(evalc('disp(card)'), 'card 5 (index 1)')));
%! ovrix_vcard('run', card, 100);
%! [~, c1] = ovrix_vcard('time', 1);
%! ovrix_vcard('run', h, 100);
%! [~, c2] = ovrix_vcard('time', card);
%! assert(c2 - c1, 100);
%! assert(ovrix_vcard('design', h).top, 'ovrix_template');
%! ## One waveform dump at a time: a second is refused, the first goes on.
%! vcd = [tempname() '.vcd'];
%! ovrix_vcard('trace', card, vcd);
%! assert(errmsg(@() ovrix_vcard('trace', h, [tempname() '.vcd'])), ...
%!        sprintf(['ovrix_vcard: Cannot start the waveform dump: the dump into ''%s'' is ' ...
%!                 'still being written: end it first'], vcd));
%! ovrix_vcard('trace', card);
%! delete(vcd);
%! ## Counts are whole numbers, never the codes of text.
%! assert(errmsg(@() ovrix_vcard('run', h, 'abc')), ...
%!        'ovrix_vcard: cycle count (input 3) must be a whole number from 0 to 2^53, not text');
%! ## A closed handle or card is refused, never taken as a place.
%! close(card);
%! assert(errid(@() ovrix_vcard('run', card, 1)), 'ovrix:closed');
%! ovrix_close(h);
%! assert(errmsg(@() ovrix_vcard('design', h)), ...
%!        sprintf(['ovrix_vcard: card handle %d (input 2) is not open; a card''s place in ' ...
%!                 'the list is a number of another class, e.g. 0'], h));

%!test
%! ## A design the build made with an include folder, macros and parameters
%! ## (tests/designs/CMakeLists.txt): magic, local, LANES, FAST, ID, LABEL's
%! ## last 4 characters, BIG low and high word.
%! ovrix_vcard('reset');
%! h = ovrix_init();
%! ovrix_config(h, fullfile(designs, 'param_probe.ovsim'));
%! words = hex2dec({'C0DE0001', '10CA1000', '3', '1', '7', '636D616B', '1', '1'})';
%! assert(ovrix_read32(h, 0, 8, 1), uint32(words));
%! ovrix_close(h);

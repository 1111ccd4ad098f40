% OVRIX_VCARD  Steer the card library: faults, journal, live events, the virtual card.
%   ovrix_vcard('reset')
%   ovrix_vcard('fail', OP, STATUS)
%   ovrix_vcard('fail', OP, STATUS, COUNT)
%   ovrix_vcard('clear_faults')
%   ovrix_vcard('fail_event', COUNT)
%   ovrix_vcard('journal', TF)
%   J = ovrix_vcard('journal')
%   ovrix_vcard('clear_journal')
%   N = ovrix_vcard('events')
%   N = ovrix_vcard('handles')
%   K = ovrix_vcard('index', CARD)
%   B = ovrix_vcard('backend')
%   TF = ovrix_vcard('configured', CARD)
%   ovrix_vcard('configured', CARD, TF)
%   S = ovrix_vcard('cardinfo', CARD)
%   S = ovrix_vcard('cardinfo', CARD, FIELDS)
%   T = ovrix_vcard('status', CODE)
%   X = ovrix_vcard('peek', CARD, OFFSET, N)
%   ovrix_vcard('poke', CARD, OFFSET, BYTES)
%   S = ovrix_vcard('design', CARD)
%   [T, CYCLES] = ovrix_vcard('time', CARD)
%   ovrix_vcard('run', CARD, CYCLES)
%   N = ovrix_vcard('cycle_limit')
%   ovrix_vcard('cycle_limit', N)
%   ovrix_vcard('trace', CARD, FILE)
%   ovrix_vcard('trace', CARD)
%
%   The ovrix commands drive the virtual card, a software model of two
%   cards, unless ovrix was built against a real card library or the
%   environment variable OVRIX_BACKEND is 'xdma': then they drive real
%   cards through the xdma driver (/dev/xdma<N>_user, ...). This helper is
%   not one of the ovrix commands: it controls the card library, and the
%   virtual card's model, so that you can test how your own scripts handle
%   the card's failures.
%
%   'reset', 'fail', 'clear_faults', 'fail_event', 'journal',
%   'clear_journal', 'events', 'handles', 'index', 'backend' and 'status'
%   work whatever the backend. The rest reach the virtual card alone, and
%   refuse while the cards come from another backend.
%
%   CARD names a card in three ways: an open card's handle (the uint32 that
%   ovrix_init returns), an ovrix_card object, or the card's place in the
%   list of cards, 0 for the first (a number of any other class: 0, 1).
%   The default cards are identifier 0 in place 0 and identifier 5 in
%   place 1; ovrix_card.list() shows both numbers of every card.
%
%   'reset'         back to the default cards: every handle closed, memory
%                   cleared, FPGAs unconfigured, clocks, faults and journal
%                   cleared.
%   'fail'          the next COUNT (default 1) calls of the card-library
%                   operation OP (a name such as 'ADMXRC2_Read',
%                   'ADMXRC2_DoDMAImmediate', 'ADMXRC2_OpenCard') return the
%                   status code STATUS and do nothing else.
%   'fail_event'    the next COUNT completion events cannot be made.
%   'journal'       with TF, switch the journal of card-library calls on or
%                   off (off by default); without, return it as a struct
%                   array with fields op, result, args (uint64, in parameter
%                   order; pointers as addresses), real (the frequency of
%                   ADMXRC2_SetClockRate) and text (a bitstream file name).
%                   The journal keeps the last 4096 calls.
%   'events'        completion events open now: 0 between commands.
%   'handles'       card handles open now.
%   'index'         the place in the list of the card CARD names.
%   'backend'       the backend the cards come from: 'virtual' or 'xdma'.
%                   That of the cards open now; with none open, the one
%                   OVRIX_BACKEND names (unset or '': 'virtual'), which the
%                   next ovrix_init takes. OVRIX_BACKEND is read at every
%                   open: setenv('OVRIX_BACKEND', 'xdma') before ovrix_init
%                   switches, once every card is closed. With no card open
%                   and OVRIX_BACKEND naming no backend, it fails as the
%                   next ovrix_init would, with that text.
%   'configured'    whether card CARD has its FPGA configured; with TF,
%                   set it without loading a bitstream.
%   'cardinfo'      the card-information record of card CARD as a struct
%                   (CardID, SerialNumber, BoardType, FPGAType, NumClock,
%                   NumDMAChannel, NumSpace, NumBank, LocalSize,
%                   BoardRevision, LogicRevision); with FIELDS, a struct of
%                   some of these, set them first.
%   'status'        the card library's text for a status code.
%   'peek', 'poke'  read or write the bytes of a card's local address space
%                   directly, without a handle or a configured FPGA. 'poke'
%                   writes every byte of BYTES as stored, so give it uint8
%                   values: uint8([1 2]) writes 2 bytes, [1 2] the 16 bytes
%                   of two doubles. With a simulated design loaded they
%                   still reach the card's memory, not the design.
%
%   Simulated designs (ovrix_simbuild makes them; ovrix_config loads one)
%   'design'        what card CARD holds, as a struct: file (the file it
%                   was loaded from, '' when none), top (its top module),
%                   bus ('AXI4' or 'AXI4-Lite'), clk1 (1 when it has clock
%                   1), trace_format ('vcd' or 'fst'), trace_file (the
%                   waveform dump being written, or ''), time (simulated
%                   seconds since it was loaded), cycles (cycles of aclk
%                   since then) and clock_hz (the frequencies of aclk and
%                   clk1).
%   'time'          the simulated time in seconds and the cycles of aclk
%                   since the design was loaded. Time moves only while the
%                   card works on a transfer (or with 'run').
%   'run'           run the design for CYCLES cycles of aclk with the bus
%                   idle (a whole number from 0 to 2^53).
%   'cycle_limit'   the most cycles of aclk one bus transaction may take
%                   before it fails (1000000 until 'reset'); with N, set it.
%   'trace'         with FILE, start a waveform dump of the design into
%                   FILE, for GTKWave (VCD, or FST for a design built with
%                   ovrix_simbuild(..., 'trace', 'fst')); without, end it
%                   and close the file. While one dump is being written a
%                   second 'trace' with FILE is refused: end the first. A
%                   dump also ends when the design is unloaded.
%
%   Time and polling. A simulated design runs only while the card works for
%   you: a read of a status register advances it by the few cycles the read
%   takes. So a loop that polls until the design is done runs many more
%   times than on a card, whose design runs on its own between polls. Let
%   the design run between polls; on a real card (the xdma backend), where
%   the design runs on its own and 'run' needs the virtual card, just poll:
%     simulated = strcmp(ovrix_vcard('backend'), 'virtual');
%     while ovrix_read32(h, STATUS, 1) == 0
%       if simulated
%         ovrix_vcard('run', h, 1000);      % 10 us at 100 MHz
%       end
%     end
%
%   Ctrl-C stops a long 'run', or a transfer that waits on a design that
%   does not answer, within a fraction of a second: the call fails with
%   status 29 ("Interrupted by the user ..."), naming what was stopped, and
%   the card stays usable (the bus let go, as after the cycle limit).
%
%   Status codes of the virtual card
%     1 Invalid card handle            10 Cannot open the bitstream file
%     2 No card with that identifier   11 The bitstream file is empty
%       or index                       12 Not a bitstream: no sync word ...
%     3 A required pointer is null     13 Clock frequency out of range
%     4 Too many open card handles     14 No such DMA channel
%     5 No such space, bank or clock   15 Invalid DMA direction
%     6 Invalid word width code        16 DMA mode word does not suit ...
%     7 Invalid transfer flags         17 Invalid completion event
%     8 Transfer lies outside the      18 Out of memory
%       local address space
%     9 The FPGA is not configured: load a bitstream first
%   and for simulated designs
%    19 Cannot load the simulated      24 The design ended the simulation
%       design file                       with $finish and is unloaded
%    20 The simulated design does not  25 The design stopped the simulation
%       fit the card's local bus          ($stop, $error, $fatal, ...)
%    21 The design answered SLVERR     26 The card takes words only at
%    22 The design answered DECERR        multiples of their size
%    23 The design did not complete a  27 The card holds no simulated design
%       transaction within the cycle   28 Cannot start the waveform dump
%       limit                          29 Interrupted by the user (Ctrl-C)
%   and for the card library's backends and xdma cards
%    30 Cannot switch backends while  35 Loading a bitstream onto this
%       cards are open                    card needs OVRIX_XDMA_PROGRAM
%    31 OVRIX_BACKEND names no backend 36 The bitstream programmer failed
%    32 The card is in use by another  37 The card did not come back after
%       process                           loading the bitstream
%    33 The card's user BAR could not  38 This card's clocks are not set
%       be mapped                         through ovrix
%    34 The driver failed the transfer 39 Only the virtual card does that
%   Use ovrix_vcard('status', CODE) for the exact text.
%
%   Example: make the next read fail, and see what your script does
%     h = ovrix_init();
%     ovrix_vcard('configured', 0, true);
%     ovrix_vcard('fail', 'ADMXRC2_Read', 8);
%     try
%       ovrix_read32(h, 0, 4);
%     catch err
%       disp(err.message)   % ovrix_read32: Failed to read data: Transfer lies ...
%     end
%     ovrix_close(h);
%
%   Example: watch a simulated design in GTKWave
%     h = ovrix_init();
%     ovrix_config(h, ovrix_simbuild('my_design.sv'));
%     ovrix_vcard('trace', h, 'run.vcd');
%     ovrix_write32(h, 0, uint32(5));
%     ovrix_vcard('trace', h);            % then: gtkwave run.vcd
%     ovrix_close(h);
%
%   See also ovrix, ovrix_init, ovrix_simbuild.

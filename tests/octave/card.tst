## The card object, ovrix_card: every method, every refusal with its
## identifier, and its closing, as a script uses them; on the virtual card,
## and on the xdma backend over a folder of plain files (xdma.card), where
## the blocks that need the virtual card's model give way to the xdma card's.

%!function expect_error(f, id, msg)
%!  ## Calling f raises the error ID with the message MSG.
%!  [got_id, got_msg] = errid(f);
%!  if (! strcmp(got_id, id) || ! strcmp(got_msg, msg))
%!    error('%s\n  raised  %s: %s\n  not     %s: %s', func2str(f), got_id, got_msg, id, msg);
%!  end
%!endfunction

%!function ops = journal_ops()
%!  ## The card-library operations of the journal, without their prefix.
%!  j = ovrix_vcard('journal');
%!  ops = regexprep({j.op}, '^[^_]*_', '');
%!endfunction

%!function out = use_card_and_fail()
%!  card = ovrix_card();
%!  assert(ovrix_vcard('handles'), 1);
%!  ovrix_vcard('fail', 'Read', 9);
%!  out = read(card, 0, 1);        # fails
%!endfunction

%!function bytes = card_bytes(offset, n)
%!  ## N bytes of card 0's local space at OFFSET, read past the card library:
%!  ## the virtual card's memory, or the xdma folder's memory file.
%!  if (backend_is('virtual'))
%!    bytes = ovrix_vcard('peek', 0, offset, n);
%!  else
%!    fid = fopen(fullfile(getenv('OVRIX_XDMA_ROOT'), 'dev', 'xdma0_user'), 'r');
%!    fseek(fid, offset, SEEK_SET);
%!    bytes = fread(fid, [1 n], 'uint8=>uint8');
%!    fclose(fid);
%!  end
%!endfunction

%!shared sample, status
%! ovrix_vcard('reset');
%! sample = file_in_loadpath('ovrix_sample.bit');
%! status = @(code) ovrix_vcard('status', code);

## ---- opening and closing ----

%!test
%! ## Open by identifier (0 by default) or by index; close, then close again.
%! ovrix_vcard('reset');
%! card = ovrix_card();
%! assert(card.IsOpen);
%! assert(class(card.Handle), 'uint32');
%! assert(ovrix_getinfo(card.Handle), 0);        # the handle works in the commands
%! cards = {ovrix_card(5), ovrix_card(uint8(5)), ovrix_card('index', 1), ovrix_card('Index', 0)};
%! assert(cellfun(@(c) c.Info.CardID, cards), [5 5 5 0]);
%! assert(ovrix_vcard('handles'), 5);
%! close(card);
%! assert(ovrix_vcard('handles'), 4);
%! assert(! card.IsOpen);
%! assert(isempty(card.Handle));
%! close(card);                                   # closing twice does nothing
%! clear cards
%! assert(ovrix_vcard('handles'), 0);

%!test
%! ## Refused before the card is touched, or refused by the card.
%! ovrix_vcard('reset');
%! usage = ['ovrix_card: open a card with ovrix_card(), ovrix_card(ID) or ' ...
%!          'ovrix_card(''index'', K); got ovrix_card'];
%! expect_error(@() ovrix_card(-1), 'ovrix:badCard', ...
%!   'ovrix_card: identifier (input 1) must be a whole number from 0 to 4294967295; got -1');
%! expect_error(@() ovrix_card(2^32), 'ovrix:badCard', ...
%!   'ovrix_card: identifier (input 1) must be a whole number from 0 to 4294967295; got 4294967296');
%! expect_error(@() ovrix_card([]), 'ovrix:badCard', ...
%!   'ovrix_card: identifier (input 1) must be a whole number from 0 to 4294967295; got empty 0x0 double');
%! expect_error(@() ovrix_card('index', 0.5), 'ovrix:badCard', ...
%!   'ovrix_card: index (input 2) must be a whole number from 0 to 4294967295; got 0.5');
%! expect_error(@() ovrix_card('index'), 'ovrix:badCard', [usage '(''index'')']);
%! expect_error(@() ovrix_card('id', 5), 'ovrix:badCard', [usage '(''id'', 5)']);
%! expect_error(@() ovrix_card(5, 1), 'ovrix:badCard', [usage '(5, 1)']);
%! expect_error(@() ovrix_card('index', 1, 2), 'ovrix:badCard', ...
%!   'ovrix_card: takes at most 2 inputs (''index'', K); got 3');
%! expect_error(@() ovrix_card(3), 'ovrix:openFailed', ...
%!   ['ovrix_init: Failed to open card with ID 3: ' status(2)]);
%! expect_error(@() ovrix_card('index', 2), 'ovrix:openFailed', ...
%!   ['ovrix_init: Failed to open card with index 2: ' status(2)]);
%! ovrix_vcard('fail', 'OpenCard', 4);
%! expect_error(@() ovrix_card(), 'ovrix:openFailed', ...
%!   ['ovrix_init: Failed to open card with ID 0: ' status(4)]);
%! assert(ovrix_vcard('handles'), 0);

%!test
%! ## The card closes when the last variable holding it is cleared or
%! ## reassigned, when a function that made it ends by an error, and when a
%! ## temporary object is done with.
%! ovrix_vcard('reset');
%! a = ovrix_card();
%! b = a;
%! clear a
%! assert(ovrix_vcard('handles'), 1);            # b still holds it
%! assert(b.IsOpen);
%! clear b
%! assert(ovrix_vcard('handles'), 0);
%! c = ovrix_card();
%! c = ovrix_card(5);
%! assert(ovrix_vcard('handles'), 1);
%! delete(c);
%! assert(ovrix_vcard('handles'), 0);
%! [id, msg] = errid(@() use_card_and_fail());
%! assert(id, 'ovrix:transferFailed');
%! assert(ovrix_vcard('handles'), 0);
%! ovrix_vcard('fail', 'Read', 9);
%! assert(errid(@() read(ovrix_card(), 0, 1)), 'ovrix:transferFailed');
%! assert(ovrix_vcard('handles'), 0);
%! assert(ovrix_card().Info.SerialNumber, 1001 * backend_is('virtual'));
%! assert(ovrix_vcard('handles'), 0);

%!test
%! ## A closed card refuses every method and property, whatever the inputs;
%! ## closing it through one variable closes it for all.
%! ovrix_vcard('reset');
%! card = ovrix_card();
%! other = card;
%! close(other);
%! calls = {'load', @() load(card, sample); 'clock', @() clock(card, 0, 100); ...
%!          'write', @() write(card, 0, uint32(1)); 'write', @() write(card, -1, 1.5); ...
%!          'read', @() read(card, 0, 1); 'read', @() read(card, 2^40, -1, 'single'); ...
%!          'dmawrite', @() dmawrite(card, 0, uint8(1)); 'dmaread', @() dmaread(card, 0, 1); ...
%!          'dmaread', @() dmaread(card, 0, 1, 'uint8', 1); ...
%!          'Info', @() card.Info; 'Spaces', @() card.Spaces; 'Banks', @() card.Banks};
%! for k = 1:rows(calls)
%!   expect_error(calls{k, 2}, 'ovrix:closed', ...
%!                sprintf('ovrix_card.%s: the card is closed; open it again with ovrix_card', calls{k, 1}));
%! end
%! assert(strtrim(evalc('disp(card)')), 'ovrix_card (closed)');

%!test
%! ## Shown as the card it is.
%! ovrix_vcard('reset');
%! card = ovrix_card(5);
%! [~, serial, board, fpga] = ovrix_getinfo(card.Handle);
%! text = evalc('card');
%! assert(! isempty(strfind(text, sprintf('ovrix_card: card 5 (index 1), serial %d, %s board, %s FPGA (handle %d)', ...
%!                                         serial, board, fpga, card.Handle))), text);

## ---- list ----

%!test
%! ovrix_vcard('reset');
%! names = cell(2, 2);
%! for k = 1:2
%!   h = ovrix_init([], k - 1);
%!   [~, ~, names{k, :}] = ovrix_getinfo(h);
%!   ovrix_close(h);
%! end
%! held = ovrix_card();                # an open card is listed too
%! cards = ovrix_card.list();
%! assert(size(cards), [1 2]);
%! assert(fieldnames(cards)', {'Index', 'CardID', 'SerialNumber', 'BoardType', 'FPGAType'});
%! assert([cards.Index; cards.CardID; cards.SerialNumber], [0 1; 0 5; [1001 2002] * backend_is('virtual')]);
%! [~, backend] = ovrix_card.list();
%! assert(backend, ovrix_vcard('backend'));
%! assert(backend_is(backend));
%! assert({cards.BoardType; cards.FPGAType}, names');
%! assert(ovrix_vcard('handles'), 1);
%! clear held
%! ## No card at all: 1x0, with the fields.
%! ovrix_vcard('fail', 'OpenCardByIndex', 2);
%! none = ovrix_card.list();
%! assert(size(none), [1 0]);
%! assert(numel(fieldnames(none)), 5);
%! ## A card whose information cannot be read: the error, and the card closed.
%! ovrix_vcard('fail', 'GetCardInfo', 1);
%! expect_error(@() ovrix_card.list(), 'ovrix:infoFailed', ...
%!              ['ovrix_getinfo: Failed to get card info: ' status(1)]);
%! assert(ovrix_vcard('handles'), 0);

## ---- information ----

%!test
%! ## The virtual card's defaults (doc/virtual-card.md), all numbers double.
%! if (! backend_is('virtual')) return; end   # the virtual card's model
%! ovrix_vcard('reset');
%! for id = [0 5]
%!   card = ovrix_card(id);
%!   [~, ~, board, fpga] = ovrix_getinfo(card.Handle);
%!   info = card.Info;
%!   assert(fieldnames(info)', {'CardID', 'SerialNumber', 'BoardType', 'FPGAType', 'NumClock', ...
%!          'NumDMAChannel', 'NumSpace', 'NumBank', 'LocalSize', 'BoardRevision', 'LogicRevision'});
%!   if (id == 0)
%!     expected = {0, 1001, board, fpga, 2, 2, 3, 4, 2^26, 18, 3};   # revisions 0x12, 0x03
%!     bus = hex2dec('F0000000');
%!     bank = [2 32 4096 1];
%!   else
%!     expected = {5, 2002, board, fpga, 2, 2, 3, 2, 2^26, 33, 4};   # 0x21, 0x04
%!     bus = hex2dec('E8000000');
%!     bank = [8 64 131072 1];
%!   end
%!   assert(struct2cell(info)', expected);
%!   spaces = card.Spaces;
%!   assert(size(spaces), [1 3]);
%!   assert([spaces.Index], [0 1 2]);
%!   assert([spaces.LocalBase], [0 32 48] * 2^20);
%!   assert([spaces.LocalSize], [32 16 16] * 2^20);
%!   assert([spaces.WidthMask], [7 7 7]);
%!   assert([spaces.Flags], [3 2 1]);
%!   assert([spaces.BusAddress], bus + [spaces.LocalBase]);
%!   banks = card.Banks;
%!   assert(fieldnames(banks)', {'Index', 'TypeMask', 'Width', 'Size', 'Fitted'});
%!   assert([banks.Index], 0:info.NumBank - 1);
%!   assert([[banks.TypeMask]; [banks.Width]; [banks.Size]; [banks.Fitted]], ...
%!          repmat(bank', 1, info.NumBank));
%!   assert(all(cellfun(@(v) isa(v, 'double'), struct2cell(spaces))(:)));
%!   assert(all(cellfun(@(v) isa(v, 'double'), struct2cell(banks))(:)));
%! end

%!test
%! ## Read from the card each time; failures carry the command's message.
%! if (! backend_is('virtual')) return; end   # the virtual card's model
%! ovrix_vcard('reset');
%! card = ovrix_card();
%! ovrix_vcard('cardinfo', 0, struct('NumDMAChannel', 1, 'NumSpace', 0));
%! assert(card.Info.NumDMAChannel, 1);
%! assert(size(card.Spaces), [1 0]);
%! ovrix_vcard('reset');
%! card = ovrix_card();
%! ovrix_vcard('fail', 'GetCardInfo', 1);
%! expect_error(@() card.Info, 'ovrix:infoFailed', ['ovrix_getinfo: Failed to get card info: ' status(1)]);
%! ovrix_vcard('fail', 'GetSpaceInfo', 5);
%! expect_error(@() card.Spaces, 'ovrix:infoFailed', ...
%!              ['ovrix_getspaceinfo: Failed to get space 0 info: ' status(5)]);
%! ovrix_vcard('fail', 'GetBankInfo', 5);
%! expect_error(@() card.Banks, 'ovrix:infoFailed', ...
%!              ['ovrix_getbankinfo: Failed to get bank 0 info: ' status(5)]);
%! assert(card.IsOpen);

## ---- load and clock ----

%!test
%! ## A bare name is taken from the current folder first, then the load path.
%! if (! backend_is('virtual')) return; end   # the virtual card's model
%! ovrix_vcard('reset');
%! card = ovrix_card();
%! start = pwd();
%! scratch = tempname();
%! mkdir(scratch);
%! unwind_protect
%!   cd(scratch);
%!   ovrix_vcard('journal', true);
%!   load(card, 'ovrix_sample.bit');
%!   j = ovrix_vcard('journal');
%!   assert(j(end).text, sample);
%!   assert(ovrix_vcard('configured', 0));
%!   fid = fopen('ovrix_sample.bit', 'w');       # a file here of that name, not a bitstream
%!   fputs(fid, 'not a design');
%!   fclose(fid);
%!   expect_error(@() load(card, 'ovrix_sample.bit'), 'ovrix:loadFailed', ...
%!                ['ovrix_config: Failed to load the bitstream ''ovrix_sample.bit'': ' status(12)]);
%!   load(card, sample);                         # a full path, as given
%!   [id, msg] = errid(@() load(card, 'no_such_design.bit'));
%!   assert(id, 'ovrix:loadFailed');
%!   lead = ['ovrix_config: Failed to load the bitstream ''no_such_design.bit'': ' status(10)];
%!   assert(strncmp(msg, lead, numel(lead)), msg);     # the system's reason may follow
%! unwind_protect_cleanup
%!   cd(start);
%!   confirm_recursive_rmdir(false, 'local');
%!   rmdir(scratch, 's');
%! end_unwind_protect
%! expect_error(@() load(card), 'ovrix:badFile', 'ovrix_card.load: file (input 2) is missing');
%! name = 'ovrix_card.load: file (input 2) must be a file name (a non-empty char row vector); got ';
%! bad = {5, '5'; '', 'empty 0x0 char'; {'a.bit'}, '1x1 cell'; ['ab'; 'cd'], '2x2 char'};
%! for k = 1:rows(bad)
%!   expect_error(@() load(card, bad{k, 1}), 'ovrix:badFile', [name bad{k, 2}]);
%! end

%!test
%! if (! backend_is('virtual')) return; end   # the virtual card's clocks
%! ovrix_vcard('reset');
%! card = ovrix_card();
%! assert(clock(card, 0, 100), 99.999999, 1e-9);
%! assert(clock(card, 1, uint8(50)), ovrix_setclockrate(card.Handle, 1, 50) / 1e6);
%! range = 'must be a whole number from 0 to 4294967295; got';
%! expect_error(@() clock(card, -1, 100), 'ovrix:badClock', ['ovrix_card.clock: clock (input 2) ' range ' -1']);
%! expect_error(@() clock(card, 0.5, 100), 'ovrix:badClock', ['ovrix_card.clock: clock (input 2) ' range ' 0.5']);
%! expect_error(@() clock(card), 'ovrix:badClock', 'ovrix_card.clock: clock (input 2) is missing');
%! expect_error(@() clock(card, 0), 'ovrix:badFrequency', 'ovrix_card.clock: frequency (input 3) is missing');
%! freq = 'ovrix_card.clock: frequency (input 3) must be a positive finite number of MHz; got ';
%! expect_error(@() clock(card, 0, 0), 'ovrix:badFrequency', [freq '0']);
%! expect_error(@() clock(card, 0, NaN), 'ovrix:badFrequency', [freq 'NaN']);
%! expect_error(@() clock(card, 0, Inf), 'ovrix:badFrequency', [freq 'Inf']);
%! expect_error(@() clock(card, 0, '100'), 'ovrix:badFrequency', [freq '''100''']);
%! expect_error(@() clock(card, 0, 900), 'ovrix:clockFailed', ...
%!              ['ovrix_setclockrate: Failed to set clock 0 to 900.0MHz: ' status(13)]);
%! expect_error(@() clock(card, 2, 100), 'ovrix:clockFailed', ...
%!              ['ovrix_setclockrate: Failed to set clock 2 to 100.0MHz: ' status(5)]);

## ---- transfers ----

%!test
%! ## Every type both ways, programmed and DMA: values in, the same values
%! ## out, and on the card the words of that width, low byte first.
%! ovrix_vcard('reset');
%! card = ovrix_card();
%! load(card, sample);
%! cases = {'uint8',  [0 1 127 128 255],            0;
%!          'int8',   [-128 -1 0 1 127],            0;
%!          'uint16', [0 1 32768 65535],            1;
%!          'int16',  [-32768 -1 0 1 32767],        1;
%!          'uint32', [0 1 2^31 2^32-1],            2;
%!          'int32',  [-2^31 -1 0 1 2^31-1],        2};
%! for k = 1:rows(cases)
%!   [type, values, code] = cases{k, :};
%!   words = feval(type, values);
%!   bytes = typecast(words, 'uint8');
%!   for way = {'programmed', 'dma'}
%!     offset = 256 * k + 4096 * strcmp(way{1}, 'dma');
%!     ovrix_vcard('clear_journal');
%!     ovrix_vcard('journal', true);
%!     if (strcmp(way{1}, 'programmed'))
%!       write(card, offset, values, type);
%!       back = read(card, offset, numel(values), type);
%!       j = ovrix_vcard('journal');
%!       assert(double(cellfun(@(a) a(2), {j.args})), [code code]);   # width of Write and Read
%!     else
%!       dmawrite(card, offset, values, type);
%!       back = dmaread(card, offset, numel(values), type);
%!       j = ovrix_vcard('journal');
%!       ops = journal_ops();
%!       modes = j(strcmp(ops, 'BuildDMAModeWord'));
%!       assert(double(cellfun(@(a) a(2), {modes.args})), [code code]);
%!     end
%!     assert(card_bytes(offset, numel(bytes)), bytes);
%!     assert(back, words);                                   # class and 1xN shape too
%!   end
%! end
%! ## Other classes convert by value too: char, logical, integers, single;
%! ## a matrix goes in column order.
%! write(card, 0, 'hi', 'uint8');
%! assert(read(card, 0, 2, 'uint8'), uint8('hi'));
%! dmawrite(card, 0, [true false true], 'uint16');
%! assert(dmaread(card, 0, 3, 'uint16'), uint16([1 0 1]));
%! write(card, 0, int8([-1 5]), 'int32');
%! assert(read(card, 0, 2, 'int32'), int32([-1 5]));
%! dmawrite(card, 0, uint64([7 9]), 'uint8');
%! assert(read(card, 0, 2, 'uint8'), uint8([7 9]));
%! write(card, 0, single([3 -4]), 'int16');
%! assert(read(card, 0, 2, 'int16'), int16([3 -4]));
%! write(card, 0, [1 2; 3 4], 'uint8');
%! assert(read(card, 0, 4, 'uint8'), uint8([1 3 2 4]));

%!test
%! ## Defaults: a write sends words of the values' class, a read gives uint32,
%! ## and DMA runs on channel 0 (on a card with channel 0 alone).
%! ovrix_vcard('reset');
%! if (backend_is('virtual'))
%!   card = ovrix_card();
%!   load(card, sample);
%!   ovrix_vcard('cardinfo', 0, struct('NumDMAChannel', 1));
%! else
%!   ## Card 0 without the nodes of channel 1, for this block.
%!   dev = fullfile(getenv('OVRIX_XDMA_ROOT'), 'dev');
%!   nodes = {'xdma0_h2c_1', 'xdma0_c2h_1'};
%!   cellfun(@(n) unlink(fullfile(dev, n)), nodes);
%!   restore = onCleanup(@() cellfun(@(n) link(fullfile(dev, 'xdma0_user'), fullfile(dev, n)), nodes));
%!   card = ovrix_card();
%!   load(card, sample);
%! end
%! write(card, 0, int16([-2 3]));
%! assert(card_bytes(0, 4), typecast(int16([-2 3]), 'uint8'));
%! assert(read(card, 0, 1), typecast(int16([-2 3]), 'uint32'));
%! dmawrite(card, 8, uint8([1 2 3]));
%! assert(card_bytes(8, 3), uint8([1 2 3]));
%! assert(dmaread(card, 8, 1, 'uint8'), uint8(1));
%! assert(class(dmaread(card, 0, 1)), 'uint32');
%! expect_error(@() dmaread(card, 0, 1, 'uint32', 1), 'ovrix:transferFailed', ...
%!              ['ovrix_read32_dma: Failed to read data: ' status(14)]);
%! expect_error(@() dmawrite(card, 0, uint16(1), 'uint16', 1), 'ovrix:transferFailed', ...
%!              ['ovrix_write16_dma: Failed to write data: ' status(14)]);
%! ## Nothing moves at a count of zero, and the result is 1x0 of the type.
%! write(card, 0, [], 'uint8');
%! dmawrite(card, 0, zeros(0, 3), 'int32');
%! assert(read(card, 0, 0), zeros(1, 0, 'uint32'));
%! assert(dmaread(card, 0, 0, 'uint8'), zeros(1, 0, 'uint8'));
%! assert(dmaread(card, 0, 0, 'int16'), zeros(1, 0, 'int16'));
%! ## Numbers of any class, a whole uint32 offset and a logical channel among them.
%! write(card, uint32(16), uint32(7));
%! assert(dmaread(card, uint16(16), int8(1), 'uint32', false), uint32(7));

%!test
%! ## Data already of its class goes to the command as it is: the card reads
%! ## it from the same address as when the command gets it directly.
%! ovrix_vcard('reset');
%! card = ovrix_card();
%! load(card, sample);
%! data = uint32(1:1024);
%! ovrix_vcard('journal', true);
%! ovrix_write32(card.Handle, 0, data);
%! write(card, 0, data);
%! ovrix_write32_dma(card.Handle, 0, data, 0);
%! dmawrite(card, 0, data, 'uint32', 0);
%! j = ovrix_vcard('journal');
%! ops = journal_ops();
%! pio = j(strcmp(ops, 'Write'));
%! dma = j(strcmp(ops, 'DoDMAImmediate'));
%! assert(pio(2).args(5), pio(1).args(5));
%! assert(dma(2).args(2), dma(1).args(2));

%!test
%! ## Refusals name the input and what is wrong with it, and nothing reaches
%! ## the card.
%! ovrix_vcard('reset');
%! card = ovrix_card();
%! load(card, sample);
%! ovrix_vcard('journal', true);
%! types = '''uint8'', ''int8'', ''uint16'', ''int16'', ''uint32'' or ''int32''';
%! whole = 'must be a whole number from 0 to';
%! refusals = {
%!   @() write(card, 0, [1 2 3]), 'ovrix:badType', ['ovrix_card.write: values (input 3) are double, ' ...
%!     'not a word type: give the type (input 4), one of ' types ', and they go by value'];
%!   @() dmawrite(card, 0, true), 'ovrix:badType', ['ovrix_card.dmawrite: values (input 3) are logical, ' ...
%!     'not a word type: give the type (input 4), one of ' types ', and they go by value'];
%!   @() write(card, 0, uint8(1), 'double'), 'ovrix:badType', ...
%!     ['ovrix_card.write: type (input 4) must be ' types '; got ''double'''];
%!   @() read(card, 0, 1, 'uint64'), 'ovrix:badType', ['ovrix_card.read: type (input 4) must be ' types '; got ''uint64'''];
%!   @() dmaread(card, 0, 1, 32), 'ovrix:badType', ['ovrix_card.dmaread: type (input 4) must be ' types '; got 32'];
%!   @() read(card, 0, 1, {'uint8'}), 'ovrix:badType', ['ovrix_card.read: type (input 4) must be ' types '; got 1x1 cell'];
%!   @() write(card, 0, [1 256], 'uint8'), 'ovrix:badValue', ['ovrix_card.write: values (input 3) must be ' ...
%!     'whole numbers from 0 to 255 to go as uint8; values(2) is 256, outside 0 to 255'];
%!   @() write(card, 0, [0; -1], 'uint16'), 'ovrix:badValue', ['ovrix_card.write: values (input 3) must be ' ...
%!     'whole numbers from 0 to 65535 to go as uint16; values(2) is -1, outside 0 to 65535'];
%!   @() dmawrite(card, 0, [1 2.5 1e6], 'int16'), 'ovrix:badValue', ['ovrix_card.dmawrite: values (input 3) ' ...
%!     'must be whole numbers from -32768 to 32767 to go as int16; values(2) is 2.5, not a whole number'];
%!   @() write(card, 0, [1 NaN], 'uint32'), 'ovrix:badValue', ['ovrix_card.write: values (input 3) must be ' ...
%!     'whole numbers from 0 to 4294967295 to go as uint32; values(2) is NaN, not a number'];
%!   @() write(card, 0, -Inf, 'int32'), 'ovrix:badValue', ['ovrix_card.write: values (input 3) must be ' ...
%!     'whole numbers from -2147483648 to 2147483647 to go as int32; values(1) is -Inf, outside -2147483648 to 2147483647'];
%!   @() write(card, 0, 2^32, 'uint32'), 'ovrix:badValue', ['ovrix_card.write: values (input 3) must be ' ...
%!     'whole numbers from 0 to 4294967295 to go as uint32; values(1) is 4294967296, outside 0 to 4294967295'];
%!   @() dmawrite(card, 0, int8([5 -1]), 'uint8'), 'ovrix:badValue', ['ovrix_card.dmawrite: values (input 3) ' ...
%!     'must be whole numbers from 0 to 255 to go as uint8; values(2) is -1, outside 0 to 255'];
%!   @() write(card, 0, uint32([1 2^31]), 'int32'), 'ovrix:badValue', ['ovrix_card.write: values (input 3) ' ...
%!     'must be whole numbers from -2147483648 to 2147483647 to go as int32; values(2) is 2147483648, ' ...
%!     'outside -2147483648 to 2147483647'];
%!   @() write(card, 0, single(0.5), 'uint8'), 'ovrix:badValue', ['ovrix_card.write: values (input 3) must be ' ...
%!     'whole numbers from 0 to 255 to go as uint8; values(1) is 0.5, not a whole number'];
%!   @() write(card, 0, 1 + 2i, 'uint8'), 'ovrix:badValue', ['ovrix_card.write: values (input 3) must be ' ...
%!     'a real numeric, logical or char array; got complex 1x1 double'];
%!   @() write(card, 0, {1}, 'uint8'), 'ovrix:badValue', ['ovrix_card.write: values (input 3) must be ' ...
%!     'a real numeric, logical or char array; got 1x1 cell'];
%!   @() write(card, 0, {1}), 'ovrix:badValue', ['ovrix_card.write: values (input 3) must be ' ...
%!     'a real numeric, logical or char array; got 1x1 cell'];
%!   @() read(card, -4, 1), 'ovrix:badOffset', ['ovrix_card.read: offset (input 2) ' whole ' 4294967295; got -4'];
%!   @() read(card, 2^32, 1), 'ovrix:badOffset', ['ovrix_card.read: offset (input 2) ' whole ' 4294967295; got 4294967296'];
%!   @() read(card, 4.5, 1), 'ovrix:badOffset', ['ovrix_card.read: offset (input 2) ' whole ' 4294967295; got 4.5'];
%!   @() write(card, 0.5, uint8(1)), 'ovrix:badOffset', ['ovrix_card.write: offset (input 2) ' whole ' 4294967295; got 0.5'];
%!   @() dmawrite(card, 1.5, uint8(1)), 'ovrix:badOffset', ['ovrix_card.dmawrite: offset (input 2) ' whole ' 4294967295; got 1.5'];
%!   @() dmaread(card, 0.5, 1), 'ovrix:badOffset', ['ovrix_card.dmaread: offset (input 2) ' whole ' 4294967295; got 0.5'];
%!   @() write(card, NaN, uint8(1)), 'ovrix:badOffset', ['ovrix_card.write: offset (input 2) ' whole ' 4294967295; got NaN'];
%!   @() dmawrite(card, [0 4], uint8(1)), 'ovrix:badOffset', ['ovrix_card.dmawrite: offset (input 2) ' whole ' 4294967295; got 1x2 double'];
%!   @() read(card, [], 1), 'ovrix:badOffset', ['ovrix_card.read: offset (input 2) ' whole ' 4294967295; got empty 0x0 double'];
%!   @() read(card, '0', 1), 'ovrix:badOffset', ['ovrix_card.read: offset (input 2) ' whole ' 4294967295; got ''0'''];
%!   @() read(card, 1i, 1), 'ovrix:badOffset', ['ovrix_card.read: offset (input 2) ' whole ' 4294967295; got complex 1x1 double'];
%!   @() read(card, 0, -1), 'ovrix:badCount', ['ovrix_card.read: count (input 3) ' whole ' 1073741823 for 32-bit words; got -1'];
%!   @() read(card, 0, 2^31, 'int8'), 'ovrix:badCount', ['ovrix_card.read: count (input 3) ' whole ' 2147483647 for 8-bit words; got 2147483648'];
%!   @() dmaread(card, 0, 2^32 + 1, 'uint16'), 'ovrix:badCount', ['ovrix_card.dmaread: count (input 3) ' whole ' 2147483647 for 16-bit words; got 4294967297'];
%!   @() read(card, 0, 2.5, 'uint8'), 'ovrix:badCount', ['ovrix_card.read: count (input 3) ' whole ' 2147483647 for 8-bit words; got 2.5'];
%!   @() dmaread(card, 0, 1.5), 'ovrix:badCount', ['ovrix_card.dmaread: count (input 3) ' whole ' 1073741823 for 32-bit words; got 1.5'];
%!   @() read(card, 2^32 - 4, 2), 'ovrix:badRange', ['ovrix_card.read: 8 bytes from offset 4294967292 pass ' ...
%!     'the end of the 32-bit local address space (byte 4294967295)'];
%!   @() write(card, 2^32 - 1, uint16(1)), 'ovrix:badRange', ['ovrix_card.write: 2 bytes from offset 4294967295 pass ' ...
%!     'the end of the 32-bit local address space (byte 4294967295)'];
%!   @() dmawrite(card, 2^32 - 2, [1 2 3], 'uint8'), 'ovrix:badRange', ['ovrix_card.dmawrite: 3 bytes from offset ' ...
%!     '4294967294 pass the end of the 32-bit local address space (byte 4294967295)'];
%!   @() dmaread(card, uint32(2^32 - 1), 1, 'uint16'), 'ovrix:badRange', ['ovrix_card.dmaread: 2 bytes from offset ' ...
%!     '4294967295 pass the end of the 32-bit local address space (byte 4294967295)'];
%!   @() dmaread(card, 0, 1, 'uint8', -1), 'ovrix:badChannel', ['ovrix_card.dmaread: channel (input 5) ' whole ' 4294967295; got -1'];
%!   @() dmawrite(card, 0, 1, 'uint8', 0.5), 'ovrix:badChannel', ['ovrix_card.dmawrite: channel (input 5) ' whole ' 4294967295; got 0.5'];
%!   @() dmaread(card, 0, 1, 'uint8', 2^32), 'ovrix:badChannel', ['ovrix_card.dmaread: channel (input 5) ' whole ' 4294967295; got 4294967296'];
%!   @() write(card), 'ovrix:badOffset', 'ovrix_card.write: offset (input 2) is missing';
%!   @() dmawrite(card, 0), 'ovrix:badValue', 'ovrix_card.dmawrite: values (input 3) is missing';
%!   @() read(card, 0), 'ovrix:badCount', 'ovrix_card.read: count (input 3) is missing';
%!   @() dmaread(card), 'ovrix:badOffset', 'ovrix_card.dmaread: offset (input 2) is missing'};
%! for k = 1:rows(refusals)
%!   expect_error(refusals{k, :});
%! end
%! assert(numel(ovrix_vcard('journal')), 0);

%!test
%! ## Failures of the card carry the command's message.
%! ovrix_vcard('reset');
%! card = ovrix_card();
%! if (backend_is('virtual'))   # an xdma card is always configured
%!   expect_error(@() write(card, 0, uint32(1)), 'ovrix:transferFailed', ...
%!                ['ovrix_write32: Failed to write data: ' status(9)]);
%!   ovrix_vcard('configured', 0, true);
%! end
%! expect_error(@() read(card, 2^26, 1, 'int16'), 'ovrix:transferFailed', ...
%!              ['ovrix_read16: Failed to read data: ' status(8)]);
%! ovrix_vcard('fail', 'DoDMAImmediate', 8);
%! expect_error(@() dmaread(card, 0, 4, 'uint8'), 'ovrix:transferFailed', ...
%!              ['ovrix_read8_dma: Failed to read data: ' status(8)]);
%! ovrix_vcard('fail_event', 1);
%! expect_error(@() dmawrite(card, 0, int32(1)), 'ovrix:transferFailed', ['ovrix_write32_dma: ' ...
%!              'Cannot make a completion event for the DMA transfer; nothing was transferred']);
%! assert(ovrix_vcard('events'), 0);
%! assert(card.IsOpen);

## ---- help ----

%!test
%! ## The examples in the help run as they stand, and give what they say.
%! if (! backend_is('virtual')) return; end   # the virtual card's model
%! ovrix_vcard('reset');
%! example = @(text) regexp(text, '\n   *Example\n(.*?)\n\s*\n', 'tokens', 'once'){1};
%! overview = help('ovrix_card');
%! for name = {'close', 'clock', 'load', 'write', 'read', 'dmawrite', 'dmaread', 'list'}
%!   assert(! isempty(strfind(overview, [name{1} '(CARD'])) || strcmp(name{1}, 'list'), name{1});
%!   if (any(strcmp(name{1}, {'close', 'clock'})))
%!     continue;                 # help finds Octave's close and clock: their help is in the overview
%!   end
%!   text = help(['ovrix_card.' name{1}]);
%!   assert(strncmp(strtrim(text), upper(name{1}), numel(name{1})), text);
%!   evalc(example(text));
%! end
%! clear card
%! assert(ovrix_vcard('handles'), 0);
%! evalc(example(overview));
%! assert(f, 99.999999, 1e-9);
%! assert(x, uint32([1 2 3 4]));
%! assert(y, int16(-8:7));
%! assert(ovrix_vcard('handles'), 0);
%! assert(ovrix_vcard('events'), 0);

%!test
%! ## The session with the card object that help ovrix shows, as printed,
%! ## from a folder that holds none of ovrix's files.
%! if (! backend_is('virtual')) return; end   # the virtual card's model
%! ovrix_vcard('reset');
%! lines = strsplit(help('ovrix'), "\n");
%! first = find(! cellfun(@isempty, strfind(lines, 'The same session with the card object')), 1);
%! assert(! isempty(first), 'help ovrix shows no session with the card object');
%! depth = @(line) numel(line) - numel(regexprep(line, '^ *', ''));
%! last = first;
%! while (last < numel(lines) && depth(lines{last + 1}) > depth(lines{first}) + 1)
%!   last += 1;
%! end
%! session = strjoin(lines(first + 1:last), "\n");
%! start = pwd();
%! scratch = tempname();
%! mkdir(scratch);
%! unwind_protect
%!   cd(scratch);
%!   eval(session);
%! unwind_protect_cleanup
%!   cd(start);
%!   rmdir(scratch);
%! end_unwind_protect
%! assert({f, x, y}, {99.999999, uint32(1:16), int16(-8:7)}, 1e-9);
%! assert(ovrix_vcard('configured', 0));
%! assert(ovrix_vcard('handles'), 0);

## ---- an xdma card ----

%!test
%! ## What the driver's folder tells, the clocks it leaves alone, and the
%! ## bitstream programmer of OVRIX_XDMA_PROGRAM.
%! if (! backend_is('xdma')) return; end
%! ovrix_vcard('reset');
%! card = ovrix_card(5);
%! assert(struct2cell(card.Info)', {5, 0, 'xdma', 'unknown', 0, 2, 1, 0, 2^26, 5, 0});
%! spaces = card.Spaces;
%! assert([spaces.Index spaces.LocalBase spaces.LocalSize spaces.WidthMask spaces.Flags], ...
%!        [0 0 2^26 7 3]);
%! assert(spaces.BusAddress, hex2dec('C8000000'));
%! assert(size(card.Banks), [1 0]);
%! expect_error(@() clock(card, 0, 100), 'ovrix:clockFailed', ...
%!              ['ovrix_setclockrate: Failed to set clock 0 to 100.0MHz: ' status(38)]);
%! ## Every width of programmed word through the mapped BAR.
%! write(card, 6, uint16([1 2 3]));
%! assert(read(card, 6, 3, 'uint16'), uint16([1 2 3]));
%! ## Loading: the programmer's failure with its exit status and last line;
%! ## no programmer at all; the card as it was afterwards.
%! program = getenv('OVRIX_XDMA_PROGRAM');
%! restore = onCleanup(@() setenv('OVRIX_XDMA_PROGRAM', program));
%! setenv('OVRIX_XDMA_PROGRAM', 'echo "cable not found"; exit 3');
%! [id, msg] = errid(@() load(card, sample));
%! assert(id, 'ovrix:loadFailed');
%! assert(! isempty(strfind(msg, 'The bitstream programmer failed: exit status 3: cable not found')), msg);
%! setenv('OVRIX_XDMA_PROGRAM', '');
%! [id, msg] = errid(@() load(card, sample));
%! assert(! isempty(strfind(msg, 'Loading a bitstream onto this card needs OVRIX_XDMA_PROGRAM')), msg);
%! assert(read(card, 6, 3, 'uint16'), uint16([1 2 3]));
%! ## The programmer gets the file as $1 and the card as $2.
%! seen = [tempname() '.txt'];
%! setenv('OVRIX_XDMA_PROGRAM', sprintf('printf "%%s %%s" "$1" "$2" > %s', seen));
%! load(card, sample);
%! assert(fileread(seen), [sample ' 5']);
%! delete(seen);
%! assert(read(card, 6, 3, 'uint16'), uint16([1 2 3]));
%! ## A card that another program holds is left out of the list, with a
%! ## warning; the list goes on past it.
%! ready = [tempname() '.ready'];
%! node = fullfile(getenv('OVRIX_XDMA_ROOT'), 'dev', 'xdma0_user');
%! ## The other program holds the card until the test removes READY.
%! system(sprintf(['flock -n %s sh -c "touch %s; while [ -e %s ]; do sleep 0.05; ' ...
%!                 'done" &'], node, ready, ready));
%! for k = 1:1000
%!   if (exist(ready, 'file')) break; end
%!   pause(0.01);
%! end
%! assert(exist(ready, 'file') == 2, 'the other program did not take the card');
%! lastwarn('');
%! cards = ovrix_card.list();
%! [msg, id] = lastwarn();
%! assert([cards.Index; cards.CardID], [1; 5]);
%! assert(id, 'ovrix:cardInUse');
%! assert(! isempty(strfind(msg, 'the card in place 0 is left out')), msg);
%! delete(ready);
%! ## The virtual card's model is out of reach, and says so.
%! assert(errmsg(@() ovrix_vcard('peek', 0, 0, 4)), ['ovrix_vcard: ''peek'' needs the ' ...
%!        'virtual card; the cards now come from the xdma backend (OVRIX_BACKEND)']);

classdef ovrix_card < handle
% OVRIX_CARD  An FPGA card as an object: values in, values out, closed when it goes away.
%   CARD = ovrix_card()
%   CARD = ovrix_card(ID)
%   CARD = ovrix_card('index', K)
%   CARDS = ovrix_card.list()
%
%   Opens a card with ovrix_init and keeps its handle: the card of
%   identifier 0, the card of identifier ID, or the card in place K of the
%   card library's list (0 is the first). The methods below drive it with
%   the ovrix commands. close(CARD) closes it; so does clearing the last
%   variable that holds it, or leaving the function it was made in, even
%   by an error; delete(CARD) closes it too. A closed card refuses every
%   method (ovrix:closed); closing it again does nothing. CARD is a handle:
%   its copies (C2 = CARD) are the same card, and closing one closes them
%   all. ovrix_card.list() tells what cards there are.
%
%   Methods (help ovrix_card.<name> for each)
%     close(CARD)                              - Close the card.
%     load(CARD, FILE)                         - Load a bitstream into the FPGA.
%     F = clock(CARD, K, MHZ)                  - Set clock K; F in MHz.
%     write(CARD, OFFSET, VALUES, TYPE)        - Write words, programmed.
%     X = read(CARD, OFFSET, N, TYPE)          - Read N words, programmed.
%     dmawrite(CARD, OFFSET, VALUES, TYPE, CH) - Write words by DMA.
%     X = dmaread(CARD, OFFSET, N, TYPE, CH)   - Read N words by DMA.
%     CARDS = ovrix_card.list()                - The cards that can be opened.
%     ovrix_vcard(REQUEST, CARD, ...)          - The virtual card's helper,
%                                                on this card.
%   The virtual card's helper takes the object wherever it takes a card:
%   with a simulated design loaded, ovrix_vcard('trace', CARD, 'run.vcd')
%   starts a waveform dump of the design the card holds and
%   ovrix_vcard('trace', CARD) ends it; ovrix_vcard('run', CARD, N) lets
%   the design run N cycles (help ovrix_vcard).
%   Octave 7 answers help ovrix_card.close and help ovrix_card.clock with
%   the functions close and clock; those two methods in short:
%     close(CARD) hands the handle back with ovrix_close. Afterwards the
%       other methods, Info, Spaces and Banks refuse with ovrix:closed,
%       CARD.IsOpen is false and CARD.Handle is []; closing again does
%       nothing. The card itself stays as it is (FPGA, memory).
%     F = clock(CARD, K, MHZ) asks for MHZ megahertz on clock K (from 0)
%       with ovrix_setclockrate and returns the frequency obtained, in MHz.
%       No bitstream is needed. Refusals: ovrix:badClock (K not a whole
%       number from 0 to 4294967295), ovrix:badFrequency (MHZ not a
%       positive finite number); the card's: ovrix:clockFailed.
%
%   Properties (read only)
%     Info     struct with the card's information record:
%                CardID, SerialNumber, BoardType (name), FPGAType (name),
%                NumClock, NumDMAChannel, NumSpace, NumBank, LocalSize
%                (bytes), BoardRevision, LogicRevision
%     Spaces   1xNumSpace struct array, space 0 first: Index, LocalBase,
%              LocalSize (bytes), WidthMask, Flags, BusAddress
%     Banks    1xNumBank struct array, bank 0 first: Index, TypeMask,
%              Width (bits), Size (KiB), Fitted
%     Index    the card's place in the list of cards (0 the first), as
%              ovrix_card('index', K) takes it; Info.CardID is its
%              identifier, as ovrix_card(ID) takes it.
%     IsOpen   true until the card is closed.
%     Handle   the handle the ovrix commands take (1x1 uint32), to mix the
%              object with the commands; [] once closed.
%   Info, Spaces and Banks are read from the card each time they are asked
%   for; every number in them is a double.
%
%   Words and values
%   TYPE is 'uint8', 'int8', 'uint16', 'int16', 'uint32' or 'int32': it
%   picks the width of the words moved (8, 16 or 32 bits) and the class of
%   what a read returns. Values are converted to TYPE by value, never by
%   their bytes: write(CARD, 0, [1 2 3], 'uint32') sends the words 1, 2
%   and 3. A value that does not fit TYPE, is not a whole number, or is
%   NaN is refused, and the message names the first such element. Values
%   already of class TYPE go to the command as they are, uncopied. Without
%   TYPE, a write sends words of the class of VALUES, which must then be
%   one of the six; a read returns uint32.
%
%   Offsets, counts, channels and clock indexes are whole numbers of any
%   numeric class (or logical): an offset from 0 to 4294967295, and a
%   transfer must end by byte 4294967295 of the local address space.
%   Anything else is refused before the card is touched. The card itself
%   refuses what lies past its local address space (CARD.Info.LocalSize
%   bytes): ovrix:transferFailed. Words go to the card in the machine's
%   byte order (little-endian).
%
%   Errors
%   Every error has an identifier. Refusals of the object itself:
%     ovrix:closed        the card is closed
%     ovrix:badCard       identifier or index (ovrix_card) not valid
%     ovrix:badFile       FILE (load) is not a name (text); a file that
%                         cannot be read is the card's ovrix:loadFailed
%     ovrix:badClock      clock index (clock) not valid
%     ovrix:badFrequency  MHZ (clock) not a positive number
%     ovrix:badType       TYPE is not one of the six, or not given for
%                         values of another class
%     ovrix:badOffset     OFFSET not valid
%     ovrix:badCount      N, or the number of VALUES, not valid
%     ovrix:badRange      the transfer would pass byte 4294967295
%     ovrix:badValue      VALUES not real numbers, or one does not fit TYPE
%     ovrix:badChannel    DMA channel not valid
%   Failures of a command, its message kept as the text (e.g.
%   'ovrix_read32: Failed to read data: ...'):
%     ovrix:openFailed, ovrix:loadFailed, ovrix:clockFailed,
%     ovrix:infoFailed, ovrix:transferFailed
%   Match identifiers, not texts: try ... catch err, switch err.identifier.
%
%   Example
%     card = ovrix_card();                     % the card of identifier 0
%     load(card, 'ovrix_sample.bit');          % found on the path
%     f = clock(card, 0, 100)                  % 99.999999 MHz (shows as 100.00)
%     card.Info.SerialNumber                   % 1001 on the virtual card
%     write(card, 0, [1 2 3 4], 'uint32');     % four 32-bit words
%     x = read(card, 0, 4)                     % uint32([1 2 3 4])
%     dmawrite(card, 4096, int16(-8:7));       % int16 values, channel 0
%     y = dmaread(card, 4096, 16, 'int16')     % int16(-8:7)
%     close(card);
%
%   In a function, the card closes when the function ends:
%     function x = grab(n)
%       card = ovrix_card();
%       load(card, 'ovrix_sample.bit');
%       x = dmaread(card, 0, n, 'uint32');
%     end
%
%   See also ovrix, ovrix_init, ovrix_read32, ovrix_write32.

  properties (SetAccess = private, Transient)
    % The handle the ovrix commands take (1x1 uint32); [] once closed.
    % Transient: a saved object comes back closed, never with a handle that
    % may by then belong to another card.
    Handle = []
  end

  properties (Dependent, SetAccess = private)
    IsOpen
    Index
    Info
    Spaces
    Banks
  end

  methods
    function obj = ovrix_card(varargin)
      % OVRIX_CARD  Open a card (help ovrix_card for the whole class).
      %   CARD = ovrix_card()             the card of identifier 0
      %   CARD = ovrix_card(ID)           the card of identifier ID
      %   CARD = ovrix_card('index', K)   the card in place K (from 0)
      if nargin == 0
        args = {};
      elseif nargin == 1 && ~is_text(varargin{1})
        args = {whole(varargin{1}, 4294967295, '', 'identifier (input 1)', 'ovrix:badCard')};
      elseif nargin == 2 && is_text(varargin{1}) && strcmpi(varargin{1}, 'index')
        args = {[], whole(varargin{2}, 4294967295, '', 'index (input 2)', 'ovrix:badCard')};
      elseif nargin <= 2
        error('ovrix:badCard', ['ovrix_card: open a card with ovrix_card(), ovrix_card(ID) ' ...
              'or ovrix_card(''index'', K); got ovrix_card%s'], describe_call(varargin));
      else
        error('ovrix:badCard', ['ovrix_card: takes at most 2 inputs (''index'', K); ' ...
              'got %d'], nargin);
      end
      try
        obj.Handle = ovrix_init(args{:});
      catch err
        error('ovrix:openFailed', '%s', err.message);
      end
    end

    function close(obj)
      % CLOSE  Close the card.
      %   close(CARD)
      %
      %   Hands the card's handle back with ovrix_close. Afterwards the
      %   other methods, Info, Spaces and Banks refuse with ovrix:closed,
      %   CARD.IsOpen is false and CARD.Handle is []; closing a closed card
      %   again does nothing. The card itself
      %   stays as it is (its FPGA and memory are not reset). Clearing the
      %   last variable that holds the card closes it too.
      %
      %   Example
      %     card = ovrix_card();
      %     close(card);
      %     card.IsOpen        % false
      %
      %   See also ovrix_card, ovrix_close.
      for k = 1:numel(obj)
        h = obj(k).Handle;
        if ~isempty(h)
          obj(k).Handle = [];
          ovrix_close(h);
        end
      end
    end

    function delete(obj)
      % DELETE  Close the card when the object goes away.
      %   Called when the last variable holding the card is cleared or goes
      %   out of scope; it closes the card as close does.
      for k = 1:numel(obj)
        h = obj(k).Handle;
        if ~isempty(h)
          obj(k).Handle = [];
          try
            ovrix_close(h);
          catch
            % A destructor must not throw; ovrix_close only fails on a
            % malformed handle, which the object never holds.
          end
        end
      end
    end

    function load(obj, file)
      % LOAD  Load a bitstream into the card's FPGA.
      %   load(CARD, FILE)
      %
      %   Configures the FPGA from the bitstream FILE with ovrix_config.
      %   FILE is taken as given when it names a file from the current
      %   folder (or a full path); a bare file name that is not there is
      %   looked for on the load path, such as the sample ovrix_sample.bit
      %   beside the ovrix commands. Otherwise the name goes to the card
      %   library as given, which may know it (a simulated design). A failed
      %   load leaves the FPGA as it was.
      %
      %   Errors
      %     ovrix:closed       the card is closed
      %     ovrix:badFile      FILE is not a non-empty char row vector (or
      %                        string)
      %     ovrix:loadFailed   ovrix_config failed; its message, e.g.
      %                        ovrix_config: Failed to load the bitstream
      %                        '...': Cannot open the bitstream file
      %
      %   Example
      %     card = ovrix_card();
      %     load(card, 'ovrix_sample.bit');
      %
      %   See also ovrix_card, ovrix_config.
      h = handle_of(obj, 'load');
      need(nargin, 2, 'load', {'file (input 2)', 'ovrix:badFile'});
      if isa(file, 'string') && isscalar(file)
        file = char(file);
      end
      if ~(ischar(file) && size(file, 1) == 1 && ndims(file) == 2 && ~isempty(file))
        error('ovrix:badFile', ['ovrix_card.load: file (input 2) must be a file name ' ...
              '(a non-empty char row vector); got %s'], describe(file));
      end
      file = design_path(file);
      try
        ovrix_config(h, file);
      catch err
        command_failed(obj, 'load', 'ovrix:loadFailed', err);
      end
    end

    function f = clock(obj, k, mhz)
      % CLOCK  Set a programmable clock of the card.
      %   F = clock(CARD, K, MHZ)
      %
      %   Asks for MHZ megahertz on clock K (from 0; CARD.Info.NumClock says
      %   how many) with ovrix_setclockrate, and returns the frequency the
      %   card obtained, in MHz, the nearest its clock generator makes. No
      %   bitstream is needed.
      %
      %   Errors
      %     ovrix:closed        the card is closed
      %     ovrix:badClock      K is not a whole number from 0 to 4294967295
      %     ovrix:badFrequency  MHZ is not a positive finite real number
      %     ovrix:clockFailed   ovrix_setclockrate failed; its message, e.g.
      %                         ovrix_setclockrate: Failed to set clock 0 to
      %                         900.0MHz: Clock frequency out of range
      %
      %   Example
      %     card = ovrix_card();
      %     f = clock(card, 0, 100)     % 99.999999 on the virtual card (shows as 100.00)
      %
      %   See also ovrix_card, ovrix_setclockrate.
      h = handle_of(obj, 'clock');
      need(nargin, 3, 'clock', {'clock (input 2)', 'ovrix:badClock'; ...
                                 'frequency (input 3)', 'ovrix:badFrequency'});
      k = whole(k, 4294967295, 'clock', 'clock (input 2)', 'ovrix:badClock');
      if ~(is_number(mhz) && mhz > 0 && mhz < Inf)
        error('ovrix:badFrequency', ['ovrix_card.clock: frequency (input 3) must be a ' ...
              'positive finite number of MHz; got %s'], describe(mhz));
      end
      try
        f = ovrix_setclockrate(h, k, double(mhz)) / 1e6;
      catch err
        command_failed(obj, 'clock', 'ovrix:clockFailed', err);
      end
    end

    function write(obj, offset, values, type)
      % WRITE  Write values to the card as words, by programmed transfer.
      %   write(CARD, OFFSET, VALUES)
      %   write(CARD, OFFSET, VALUES, TYPE)
      %
      %   Writes every element of VALUES (in column order) as a word of
      %   TYPE to the card's local address space, from byte OFFSET on, with
      %   ovrix_write8, ovrix_write16 or ovrix_write32. The FPGA must be
      %   configured (see load).
      %
      %   Inputs
      %     OFFSET   byte offset, a whole number from 0 to 4294967295.
      %     VALUES   real numeric, logical or char array of any shape.
      %     TYPE     'uint8', 'int8', 'uint16', 'int16', 'uint32' or 'int32';
      %              by default the class of VALUES, which must then be one
      %              of these.
      %   VALUES are converted to TYPE by value: each must be a whole number
      %   in the range of TYPE (uint8: 0 to 255, int16: -32768 to 32767,
      %   ...). VALUES already of class TYPE go as they are, uncopied.
      %
      %   Errors
      %     ovrix:closed          the card is closed
      %     ovrix:badType         TYPE not one of the six, or VALUES of
      %                           another class and no TYPE given
      %     ovrix:badOffset       OFFSET not valid
      %     ovrix:badValue        VALUES not real numbers, or one does not
      %                           fit TYPE (the message names the first)
      %     ovrix:badCount        more values than one transfer takes
      %                           (2147483647 words; 1073741823 for 32-bit
      %                           types)
      %     ovrix:badRange        the words would pass byte 4294967295
      %     ovrix:transferFailed  the command failed; its message, e.g.
      %                           ovrix_write32: Failed to write data: The
      %                           FPGA is not configured: load a bitstream
      %                           first
      %
      %   Example
      %     card = ovrix_card();
      %     load(card, 'ovrix_sample.bit');
      %     write(card, 0, [1 2 4294967295], 'uint32');
      %     write(card, 12, int32(-5));            % TYPE from the class
      %     write(card, 16, 'hello', 'uint8');     % the character codes
      %     x = read(card, 0, 4, 'int32')          % int32([1 2 -1 -5])
      %
      %   See also ovrix_card.read, ovrix_card.dmawrite, ovrix_write32.
      try
        if nargin < 4
          type = class(values);
        end
        % The common case is checked inline, in as few calls as can be (a call
        % costs more here than an operator); anything else, and every refusal,
        % goes through the full checks below. x + 2^52 - 2^52 == x holds for a
        % double in [0, 2^52) just when it is a whole number.
        switch type
          case 'uint32', w = 4; top = 1073741823;
          case 'int32',  w = 4; top = 1073741823;
          case 'uint16', w = 2; top = 2147483647;
          case 'int16',  w = 2; top = 2147483647;
          case 'uint8',  w = 1; top = 2147483647;
          case 'int8',   w = 1; top = 2147483647;
          otherwise,     w = 0;
        end
        data = values;
        if w > 0 && isa(values, type)
          fast = isreal(values);           % complex integers exist in MATLAB
        elseif w > 0 && isa(values, 'double') && isreal(values)
          % The usual values, doubles: the conversion rounds and saturates,
          % so they all fit TYPE just when none of them changed.
          data = feval(type, values);
          fast = nnz(data ~= values) == 0;
        else
          fast = false;
        end
        m = numel(data);
        fast = fast && isa(offset, 'double') && isreal(offset) && isscalar(offset) && ...
               offset >= 0 && offset + 4503599627370496 - 4503599627370496 == offset && ...
               m <= top && offset + m * w <= 4294967296;
      catch
        fast = false;
      end
      if ~fast
        handle_of(obj, 'write');
        need(nargin, 3, 'write', {'offset (input 2)', 'ovrix:badOffset'; ...
                                  'values (input 3)', 'ovrix:badValue'});
        [w, ~, top] = word_type(type, 'write', nargin >= 4, values);
        offset = whole(offset, 4294967295, 'write', 'offset (input 2)', 'ovrix:badOffset');
        data = to_words(values, type, 'write');
        within(offset, numel(data), w, top, 'write', 'values (input 3)');
      end
      try
        switch w
          case 4, ovrix_write32(obj.Handle, offset, data);
          case 2, ovrix_write16(obj.Handle, offset, data);
          otherwise, ovrix_write8(obj.Handle, offset, data);
        end
      catch err
        command_failed(obj, 'write', 'ovrix:transferFailed', err);
      end
    end

    function x = read(obj, offset, n, type)
      % READ  Read words from the card as values, by programmed transfer.
      %   X = read(CARD, OFFSET, N)
      %   X = read(CARD, OFFSET, N, TYPE)
      %
      %   Reads N words of TYPE from the card's local address space, from
      %   byte OFFSET on, with ovrix_read8, ovrix_read16 or ovrix_read32.
      %   The FPGA must be configured (see load).
      %
      %   Inputs
      %     OFFSET   byte offset, a whole number from 0 to 4294967295.
      %     N        number of words, a whole number from 0 to 2147483647
      %              (1073741823 for 32-bit words).
      %     TYPE     'uint8', 'int8', 'uint16', 'int16', 'uint32' or
      %              'int32'; default 'uint32'.
      %
      %   Output
      %     X        1xN array of class TYPE.
      %
      %   Errors
      %     ovrix:closed          the card is closed
      %     ovrix:badType         TYPE not one of the six
      %     ovrix:badOffset       OFFSET not valid
      %     ovrix:badCount        N not valid
      %     ovrix:badRange        the words would pass byte 4294967295
      %     ovrix:transferFailed  the command failed; its message, e.g.
      %                           ovrix_read32: Failed to read data:
      %                           Transfer lies outside the local address
      %                           space
      %
      %   Example
      %     card = ovrix_card();
      %     load(card, 'ovrix_sample.bit');
      %     write(card, 0, [1 2 65535], 'uint16');
      %     x = read(card, 0, 3, 'uint16')     % uint16([1 2 65535])
      %     y = read(card, 0, 3, 'int16')      % int16([1 2 -1])
      %
      %   See also ovrix_card.write, ovrix_card.dmaread, ovrix_read32.
      try
        if nargin < 4
          type = 'uint32';
        end
        % The common case is checked inline (see write). Once the numbers are
        % doubles, v has as many elements as there are numbers just when each
        % is a scalar or one of them is empty, and an empty one makes its
        % comparison in the && chain false (Octave) or an error (MATLAB,
        % caught): either way the full checks below then say what is wrong.
        switch type
          case 'uint32', w = 4; u = 1; top = 1073741823;
          case 'int32',  w = 4; u = 0; top = 1073741823;
          case 'uint16', w = 2; u = 1; top = 2147483647;
          case 'int16',  w = 2; u = 0; top = 2147483647;
          case 'uint8',  w = 1; u = 1; top = 2147483647;
          case 'int8',   w = 1; u = 0; top = 2147483647;
          otherwise,     w = 0;
        end
        fast = w > 0 && isa(offset, 'double') && isa(n, 'double');
        if fast
          v = [offset n];
          fast = isreal(v) && numel(v) == 2 && ...
                 offset >= 0 && n >= 0 && n <= top && offset + n * w <= 4294967296 && ...
                 offset + 4503599627370496 - 4503599627370496 == offset && ...
                 n + 4503599627370496 - 4503599627370496 == n;
        end
      catch
        fast = false;
      end
      if ~fast
        handle_of(obj, 'read');
        need(nargin, 3, 'read', {'offset (input 2)', 'ovrix:badOffset'; ...
                                 'count (input 3)', 'ovrix:badCount'});
        [w, u, top] = word_type(type, 'read', true);
        offset = whole(offset, 4294967295, 'read', 'offset (input 2)', 'ovrix:badOffset');
        n = whole(n, top, 'read', 'count (input 3)', 'ovrix:badCount', w);
        within(offset, n, w, top, 'read', '');
      end
      try
        switch w
          case 4, x = ovrix_read32(obj.Handle, offset, n, u);
          case 2, x = ovrix_read16(obj.Handle, offset, n, u);
          otherwise, x = ovrix_read8(obj.Handle, offset, n, u);
        end
      catch err
        command_failed(obj, 'read', 'ovrix:transferFailed', err);
      end
    end

    function dmawrite(obj, offset, values, type, channel)
      % DMAWRITE  Write values to the card as words, by DMA.
      %   dmawrite(CARD, OFFSET, VALUES)
      %   dmawrite(CARD, OFFSET, VALUES, TYPE)
      %   dmawrite(CARD, OFFSET, VALUES, TYPE, CHANNEL)
      %
      %   Writes every element of VALUES (in column order) as a word of
      %   TYPE to the card's local address space, from byte OFFSET on, in
      %   one DMA transfer on channel CHANNEL with a bus as wide as the
      %   words, with ovrix_write8_dma, ovrix_write16_dma or
      %   ovrix_write32_dma. Returns when the transfer has ended. The FPGA
      %   must be configured (see load).
      %
      %   Inputs
      %     OFFSET, VALUES, TYPE   as for write (help ovrix_card.write).
      %     CHANNEL  DMA channel, a whole number, default 0 (the commands'
      %              own default is 1; the numbers are the same).
      %              CARD.Info.NumDMAChannel says how many the card has;
      %              the card refuses others.
      %
      %   Errors
      %     as for write, and
      %     ovrix:badChannel      CHANNEL not a whole number from 0 to
      %                           4294967295
      %     ovrix:transferFailed  also when the card has no such channel:
      %                           ovrix_write32_dma: Failed to write data:
      %                           No such DMA channel
      %
      %   Example
      %     card = ovrix_card();
      %     load(card, 'ovrix_sample.bit');
      %     dmawrite(card, 0, uint32(1:1024));              % channel 0
      %     dmawrite(card, 8192, -3:3, 'int8', 1);          % channel 1
      %     x = dmaread(card, 8192, 7, 'int8')              % int8(-3:3)
      %
      %   See also ovrix_card.dmaread, ovrix_card.write, ovrix_write32_dma.
      try
        if nargin < 5
          channel = 0;
          if nargin < 4
            type = class(values);
          end
        end
        % The common case is checked inline (see write and read).
        switch type
          case 'uint32', w = 4; top = 1073741823;
          case 'int32',  w = 4; top = 1073741823;
          case 'uint16', w = 2; top = 2147483647;
          case 'int16',  w = 2; top = 2147483647;
          case 'uint8',  w = 1; top = 2147483647;
          case 'int8',   w = 1; top = 2147483647;
          otherwise,     w = 0;
        end
        data = values;
        if w > 0 && isa(values, type)
          fast = isreal(values);           % complex integers exist in MATLAB
        elseif w > 0 && isa(values, 'double') && isreal(values)
          % The usual values, doubles: the conversion rounds and saturates,
          % so they all fit TYPE just when none of them changed.
          data = feval(type, values);
          fast = nnz(data ~= values) == 0;
        else
          fast = false;
        end
        fast = fast && isa(offset, 'double') && isa(channel, 'double');
        if fast
          v = [offset channel];
          m = numel(data);
          fast = isreal(v) && numel(v) == 2 && ...
                 offset >= 0 && channel >= 0 && channel <= 4294967295 && ...
                 offset + 4503599627370496 - 4503599627370496 == offset && ...
                 channel + 4503599627370496 - 4503599627370496 == channel && ...
                 m <= top && offset + m * w <= 4294967296;
        end
      catch
        fast = false;
      end
      if ~fast
        handle_of(obj, 'dmawrite');
        need(nargin, 3, 'dmawrite', {'offset (input 2)', 'ovrix:badOffset'; ...
                                     'values (input 3)', 'ovrix:badValue'});
        [w, ~, top] = word_type(type, 'dmawrite', nargin >= 4, values);
        offset = whole(offset, 4294967295, 'dmawrite', 'offset (input 2)', 'ovrix:badOffset');
        channel = whole(channel, 4294967295, 'dmawrite', 'channel (input 5)', 'ovrix:badChannel');
        data = to_words(values, type, 'dmawrite');
        within(offset, numel(data), w, top, 'dmawrite', 'values (input 3)');
      end
      try
        switch w
          case 4, ovrix_write32_dma(obj.Handle, offset, data, channel);
          case 2, ovrix_write16_dma(obj.Handle, offset, data, channel);
          otherwise, ovrix_write8_dma(obj.Handle, offset, data, channel);
        end
      catch err
        command_failed(obj, 'dmawrite', 'ovrix:transferFailed', err);
      end
    end

    function x = dmaread(obj, offset, n, type, channel)
      % DMAREAD  Read words from the card as values, by DMA.
      %   X = dmaread(CARD, OFFSET, N)
      %   X = dmaread(CARD, OFFSET, N, TYPE)
      %   X = dmaread(CARD, OFFSET, N, TYPE, CHANNEL)
      %
      %   Reads N words of TYPE from the card's local address space, from
      %   byte OFFSET on, in one DMA transfer on channel CHANNEL with a bus
      %   as wide as the words, with ovrix_read8_dma, ovrix_read16_dma or
      %   ovrix_read32_dma. Returns when the transfer has ended. The FPGA
      %   must be configured (see load).
      %
      %   Inputs
      %     OFFSET, N, TYPE   as for read (help ovrix_card.read); TYPE
      %                       default 'uint32'.
      %     CHANNEL  DMA channel, a whole number, default 0 (the commands'
      %              own default is 1; the numbers are the same).
      %              CARD.Info.NumDMAChannel says how many the card has;
      %              the card refuses others.
      %
      %   Output
      %     X        1xN array of class TYPE. For 'uint8' and 'uint16' the
      %              words are read as int8 or int16 and reinterpreted
      %              (typecast), which copies them once more.
      %
      %   Errors
      %     as for read, and
      %     ovrix:badChannel      CHANNEL not a whole number from 0 to
      %                           4294967295
      %     ovrix:transferFailed  also when the card has no such channel:
      %                           ovrix_read32_dma: Failed to read data: No
      %                           such DMA channel
      %
      %   Example
      %     card = ovrix_card();
      %     load(card, 'ovrix_sample.bit');
      %     dmawrite(card, 0, uint16([1 2 40000]));
      %     x = dmaread(card, 0, 3, 'uint16')        % uint16([1 2 40000])
      %     y = dmaread(card, 0, 3, 'int16', 1)      % int16([1 2 -25536])
      %
      %   See also ovrix_card.dmawrite, ovrix_card.read, ovrix_read32_dma.
      try
        if nargin < 5
          channel = 0;
          if nargin < 4
            type = 'uint32';
          end
        end
        % The common case is checked inline (see write and read).
        switch type
          case 'uint32', w = 4; u = 1; top = 1073741823;
          case 'int32',  w = 4; u = 0; top = 1073741823;
          case 'uint16', w = 2; u = 1; top = 2147483647;
          case 'int16',  w = 2; u = 0; top = 2147483647;
          case 'uint8',  w = 1; u = 1; top = 2147483647;
          case 'int8',   w = 1; u = 0; top = 2147483647;
          otherwise,     w = 0;
        end
        fast = w > 0 && isa(offset, 'double') && isa(n, 'double') && isa(channel, 'double');
        if fast
          v = [offset n channel];
          fast = isreal(v) && numel(v) == 3 && ...
                 offset >= 0 && n >= 0 && n <= top && channel >= 0 && channel <= 4294967295 && ...
                 offset + n * w <= 4294967296 && ...
                 offset + 4503599627370496 - 4503599627370496 == offset && ...
                 n + 4503599627370496 - 4503599627370496 == n && ...
                 channel + 4503599627370496 - 4503599627370496 == channel;
        end
      catch
        fast = false;
      end
      if ~fast
        handle_of(obj, 'dmaread');
        need(nargin, 3, 'dmaread', {'offset (input 2)', 'ovrix:badOffset'; ...
                                    'count (input 3)', 'ovrix:badCount'});
        [w, u, top] = word_type(type, 'dmaread', true);
        offset = whole(offset, 4294967295, 'dmaread', 'offset (input 2)', 'ovrix:badOffset');
        n = whole(n, top, 'dmaread', 'count (input 3)', 'ovrix:badCount', w);
        channel = whole(channel, 4294967295, 'dmaread', 'channel (input 5)', 'ovrix:badChannel');
        within(offset, n, w, top, 'dmaread', '');
      end
      try
        switch w
          case 4
            % Element code -4 gives uint32 and 4 int32: no copy either way.
            x = ovrix_read32_dma(obj.Handle, offset, n, channel, 4 - 8 * u);
          case 2
            % The 16- and 8-bit commands give signed words; typecast
            % reinterprets them, in one copy.
            x = ovrix_read16_dma(obj.Handle, offset, n, channel);
            if u
              x = typecast(x, 'uint16');
            end
          otherwise
            x = ovrix_read8_dma(obj.Handle, offset, n, channel);
            if u
              x = typecast(x, 'uint8');
            end
        end
      catch err
        command_failed(obj, 'dmaread', 'ovrix:transferFailed', err);
      end
    end

    function tf = get.IsOpen(obj)
      tf = ~isempty(obj.Handle);
    end

    function k = get.Index(obj)
      k = ovrix_vcard('index', handle_of(obj, 'Index'));
    end

    function s = get.Info(obj)
      h = handle_of(obj, 'Info');
      try
        [id, serial, board, fpga, nclock, ndma, nspace, nbank, localsize, boardrev, logicrev] = ...
            ovrix_getinfo(h);
      catch err
        command_failed(obj, 'Info', 'ovrix:infoFailed', err);
      end
      s = struct('CardID', double(id), 'SerialNumber', double(serial), ...
                 'BoardType', board, 'FPGAType', fpga, ...
                 'NumClock', double(nclock), 'NumDMAChannel', double(ndma), ...
                 'NumSpace', double(nspace), 'NumBank', double(nbank), ...
                 'LocalSize', double(localsize), 'BoardRevision', double(boardrev), ...
                 'LogicRevision', double(logicrev));
    end

    function s = get.Spaces(obj)
      h = handle_of(obj, 'Spaces');
      try
        [~, ~, ~, ~, ~, ~, n] = ovrix_getinfo(h);
        n = double(n);
        s = struct('Index', num2cell(0:n - 1), 'LocalBase', 0, 'LocalSize', 0, ...
                   'WidthMask', 0, 'Flags', 0, 'BusAddress', 0);
        for k = 1:n
          [base, bytes, widths, flags, bus] = ovrix_getspaceinfo(h, k - 1);
          s(k).LocalBase = double(base);
          s(k).LocalSize = double(bytes);
          s(k).WidthMask = double(widths);
          s(k).Flags = double(flags);
          s(k).BusAddress = double(bus);
        end
      catch err
        command_failed(obj, 'Spaces', 'ovrix:infoFailed', err);
      end
    end

    function s = get.Banks(obj)
      h = handle_of(obj, 'Banks');
      try
        [~, ~, ~, ~, ~, ~, ~, n] = ovrix_getinfo(h);
        n = double(n);
        s = struct('Index', num2cell(0:n - 1), 'TypeMask', 0, 'Width', 0, 'Size', 0, ...
                   'Fitted', 0);
        for k = 1:n
          [kind, width, kib, fitted] = ovrix_getbankinfo(h, k - 1);
          s(k).TypeMask = double(kind);
          s(k).Width = double(width);
          s(k).Size = double(kib);
          s(k).Fitted = double(fitted);
        end
      catch err
        command_failed(obj, 'Banks', 'ovrix:infoFailed', err);
      end
    end

    function disp(obj)
      % DISP  Show the card: identifier, place in the list, serial number,
      % board, handle.
      for k = 1:numel(obj)
        h = obj(k).Handle;
        if isempty(h)
          fprintf('  ovrix_card (closed)\n');
          continue;
        end
        try
          [id, serial, board, fpga] = ovrix_getinfo(h);
          fprintf(['  ovrix_card: card %d (index %d), serial %d, %s board, %s FPGA ' ...
                   '(handle %d)\n'], id, obj(k).Index, serial, board, fpga, h);
        catch err
          fprintf('  ovrix_card: handle %d (%s)\n', h, err.message);
        end
      end
    end

    function varargout = ovrix_vcard(varargin)
      % OVRIX_VCARD  The virtual card's control helper, on this card.
      %   ovrix_vcard(REQUEST, CARD, ...) takes the object wherever it takes
      %   a card, for the card the object holds: ovrix_vcard('trace', CARD,
      %   'run.vcd') dumps its design's waveforms, ovrix_vcard('run', CARD,
      %   1000) lets its design run (help ovrix_vcard).
      for k = 1:nargin
        if isa(varargin{k}, 'ovrix_card')
          varargin{k} = handle_of(varargin{k}, 'ovrix_vcard');
        end
      end
      varargout = cell(1, nargout);
      [varargout{:}] = ovrix_vcard(varargin{:});
    end
  end

  methods (Static)
    function [cards, backend] = list()
      % LIST  The cards that can be opened.
      %   CARDS = ovrix_card.list()
      %   [CARDS, BACKEND] = ovrix_card.list()
      %
      %   Opens the cards by index, 0, 1, 2, ..., up to the first index
      %   that does not open, reads each one's information and closes it
      %   again. A card that another program holds (a real card opens for
      %   one program at a time) is left out with a warning,
      %   ovrix:cardInUse, and the list goes on past it.
      %
      %   Output
      %     CARDS   1xN struct array, one element per card, with the fields
      %             Index (for ovrix_card('index', K)), CardID (for
      %             ovrix_card(ID)), SerialNumber, BoardType and FPGAType
      %             (names); 1x0 when there is no card.
      %     BACKEND where the cards come from: 'virtual' (the virtual card)
      %             or 'xdma' (real cards through the xdma driver), as the
      %             environment variable OVRIX_BACKEND chooses; '' in a
      %             build against another card library.
      %
      %   Errors
      %     ovrix:infoFailed   a card opened but its information could not
      %                        be read (it is closed again)
      %
      %   Example
      %     cards = ovrix_card.list();
      %     for c = cards
      %       fprintf('%d: card %d, serial %d, %s\n', c.Index, c.CardID, ...
      %               c.SerialNumber, c.BoardType);
      %     end
      %     % on the virtual card: 0: card 0, serial 1001, xrc4sx
      %     %                      1: card 5, serial 2002, xrc5t1
      %
      %   See also ovrix_card, ovrix_init.
      none = cell(1, 0);
      cards = struct('Index', none, 'CardID', none, 'SerialNumber', none, ...
                     'BoardType', none, 'FPGAType', none);
      % The card library's text for a card another program holds, if it
      % has one; any other failure to open ends the list.
      in_use = '';
      if exist('ovrix_vcard') == 3
        in_use = strtok(ovrix_vcard('status', 32), ':');
      end
      k = 0;
      while true
        try
          h = ovrix_init([], k);
        catch err
          if isempty(in_use) || isempty(strfind(err.message, in_use))
            break;
          end
          warning('ovrix:cardInUse', 'ovrix_card.list: the card in place %d is left out: %s', ...
                  k, err.message);
          k = k + 1;
          continue;
        end
        try
          [id, serial, board, fpga] = ovrix_getinfo(h);
        catch err
          ovrix_close(h);
          error('ovrix:infoFailed', '%s', err.message);
        end
        ovrix_close(h);
        cards(end + 1) = struct('Index', k, 'CardID', double(id), ...
                                'SerialNumber', double(serial), 'BoardType', board, ...
                                'FPGAType', fpga);
        k = k + 1;
      end
      if nargout > 1
        backend = '';
        if exist('ovrix_vcard') == 3
          backend = ovrix_vcard('backend');
        end
      end
    end
  end
end

% ---- checks, shared by the methods; called only off the common path ----

% The handle of an open card; else the refusal every method gives.
function h = handle_of(obj, method)
  h = obj.Handle;
  if isempty(h)
    error('ovrix:closed', ['ovrix_card.%s: the card is closed; open it again with ' ...
          'ovrix_card'], method);
  end
end

% A command failed: ovrix:closed when that is why (a closed card reaches the
% command as []), else ID with the command's message as it is.
function command_failed(obj, method, id, err)
  handle_of(obj, method);
  error(id, '%s', err.message);
end

% NIN inputs were given to METHOD (the card counts as the first), which needs
% REQUIRED. NAMES lists each input from the second on, with the identifier
% of its refusals.
function need(nin, required, method, names)
  if nin < required
    error(names{nin, 2}, 'ovrix_card.%s: %s is missing', method, names{nin, 1});
  end
end

% X as a double when it is a whole number from 0 to TOP (a real scalar of
% any numeric class, or logical); else error ID naming WHAT.
function x = whole(x, top, method, what, id, width)
  if is_number(x) && x >= 0 && x <= top && x == fix(x)
    x = double(x);
    return;
  end
  if isempty(method)
    prefix = 'ovrix_card';
  else
    prefix = ['ovrix_card.' method];
  end
  words = '';
  if nargin > 5
    words = sprintf(' for %d-bit words', 8 * width);
  end
  error(id, '%s: %s must be a whole number from 0 to %d%s; got %s', ...
        prefix, what, top, words, describe(x));
end

function tf = is_number(x)
  tf = (isnumeric(x) || islogical(x)) && isscalar(x) && isreal(x) && ~issparse(x);
end

function tf = is_text(x)
  tf = ischar(x) || (isa(x, 'string') && isscalar(x));
end

% Width in bytes, whether unsigned, and the most words one transfer takes,
% for a word type; else ovrix:badType. GIVEN is false when TYPE was taken
% from the class of VALUES.
function [w, u, top] = word_type(type, method, given, values)
  names = {'uint8', 'int8', 'uint16', 'int16', 'uint32', 'int32'};
  k = [];
  if is_text(type)
    k = find(strcmp(char(type), names), 1);
  end
  if isempty(k) && ~given
    check_values(values, method);
    error('ovrix:badType', ['ovrix_card.%s: values (input 3) are %s, not a word type: ' ...
          'give the type (input 4), one of ''uint8'', ''int8'', ''uint16'', ''int16'', ' ...
          '''uint32'' or ''int32'', and they go by value'], method, class(values));
  elseif isempty(k)
    error('ovrix:badType', ['ovrix_card.%s: type (input 4) must be ''uint8'', ''int8'', ' ...
          '''uint16'', ''int16'', ''uint32'' or ''int32''; got %s'], method, describe(type));
  end
  widths = [1 1 2 2 4 4];
  w = widths(k);
  u = mod(k, 2);
  tops = [2147483647 2147483647 2147483647 2147483647 1073741823 1073741823];
  top = tops(k);
end

% COUNT words of W bytes from OFFSET: no more than TOP of them, and within
% the 32-bit local address space. WHAT names the values for a write, '' for
% a read.
function within(offset, count, w, top, method, what)
  if count > top
    error('ovrix:badCount', ['ovrix_card.%s: %s hold %d words, more than the %d ' ...
          '%d-bit words one transfer takes'], method, what, count, top, 8 * w);
  end
  if offset + count * w > 4294967296
    error('ovrix:badRange', ['ovrix_card.%s: %d bytes from offset %d pass the end of the ' ...
          '32-bit local address space (byte 4294967295)'], method, count * w, offset);
  end
end

% VALUES converted to TYPE by value, or ovrix:badValue naming the first
% element that does not fit. Values already of class TYPE are returned as
% they are (no copy).
function y = to_words(values, type, method)
  type = char(type);
  check_values(values, method);
  if isa(values, type)
    y = values;
    return;
  end
  if islogical(values)
    y = feval(type, full(values));      % 0 and 1 fit every type
    return;
  end
  lo = double(intmin(type));
  hi = double(intmax(type));
  if isinteger(values)
    % Exact as it is: only the range can fail.
    if isempty(values) || (min(values(:)) >= lo && max(values(:)) <= hi)
      y = feval(type, values);
      return;
    end
    k = find(values < lo | values > hi, 1);
  else
    % Floating or char: the conversion rounds and saturates, so a value
    % survives it unchanged just when it fits. Singles are compared as
    % doubles, which hold them exactly.
    if ~isa(values, 'double')
      values = double(values);
    end
    if issparse(values)
      values = full(values);
    end
    y = feval(type, values);
    k = find(y ~= values, 1);
    if isempty(k)
      return;
    end
  end
  x = values(k);
  if isnan(x)
    why = 'not a number';
  elseif x ~= fix(x)
    why = 'not a whole number';
  else
    why = sprintf('outside %d to %d', lo, hi);
  end
  error('ovrix:badValue', ['ovrix_card.%s: values (input 3) must be whole numbers from ' ...
        '%d to %d to go as %s; values(%d) is %s, %s'], method, lo, hi, type, k, ...
        number_text(x), why);
end

function check_values(values, method)
  if ~(isnumeric(values) || islogical(values) || ischar(values)) || ~isreal(values)
    error('ovrix:badValue', ['ovrix_card.%s: values (input 3) must be a real numeric, ' ...
          'logical or char array; got %s'], method, describe(values));
  end
end

% A bitstream name as the card library should get it: as given when it names
% a file from here, else found on the load path when it is a bare name.
function file = design_path(file)
  if isfile(file) || any(file == '/') || any(file == filesep)
    return;
  end
  if exist('OCTAVE_VERSION', 'builtin')
    found = file_in_loadpath(file);
  else
    found = which(file);           % may name a function of that name: check
  end
  if ~isempty(found)
    [~, name, ext] = fileparts(found);
    if strcmp([name ext], file)
      file = found;
    end
  end
end

% ---- describing what was given, for the messages ----

function s = describe(x)
  if (isnumeric(x) || islogical(x)) && isscalar(x) && isreal(x) && ~issparse(x)
    s = number_text(x);
  elseif ischar(x) && size(x, 1) == 1 && ndims(x) == 2 && numel(x) <= 40
    s = ['''' x ''''];
  elseif isa(x, 'string') && isscalar(x)
    s = ['"' char(x) '"'];
  else
    s = describe_class(x);
  end
end

% "empty 0x0 double", "1x2 cell", "complex 1x1 double", "sparse 2x2 double".
function s = describe_class(x)
  dims = sprintf('%dx', size(x));
  s = [dims(1:end - 1) ' ' class(x)];
  if (isnumeric(x) || islogical(x)) && issparse(x)
    s = ['sparse ' s];
  end
  if isnumeric(x) && ~isreal(x)
    s = ['complex ' s];
  end
  if isempty(x)
    s = ['empty ' s];
  end
end

function s = describe_call(args)
  parts = cell(1, numel(args));
  for k = 1:numel(args)
    parts{k} = describe(args{k});
  end
  s = ['(' strjoin(parts, ', ') ')'];
end

% A number as text, exactly enough to see what is wrong with it.
function s = number_text(x)
  if islogical(x)
    x = double(x);
  end
  if isinteger(x)
    s = num2str(x);
    return;
  end
  x = double(x);
  s = sprintf('%.15g', x);
  if str2double(s) ~= x && ~isnan(x)
    s = sprintf('%.17g', x);
  end
end

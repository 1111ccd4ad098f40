function file = ovrix_simbuild(sources, top, output, varargin)
% OVRIX_SIMBUILD  Build a hardware design into a simulated design file for the virtual card.
%   FILE = ovrix_simbuild(SOURCES)
%   FILE = ovrix_simbuild(SOURCES, TOP)
%   FILE = ovrix_simbuild(SOURCES, TOP, OUTPUT)
%   FILE = ovrix_simbuild(..., NAME, VALUE, ...)
%
%   Compiles Verilog or SystemVerilog sources with Verilator and the C++
%   compiler into a simulated design file, and returns its path. Load it
%   with ovrix_config(H, FILE): the virtual card's FPGA then runs the
%   design, and the same script that drives it through the ovrix commands
%   drives the real card later. The top module's ports must be the card's
%   local bus as an AXI4 or AXI4-Lite slave (aclk, aresetn, s_axi_awaddr,
%   ...): doc/virtual-card.md gives the contract and a template design,
%   examples/designs/ovrix_template.v.
%
%   List as SOURCES the files that hold modules, not the files they
%   include: an included file is looked for beside the sources, then in
%   the 'include' folders, and never in the current folder unless it is
%   one of those.
%
%   The file is built again when a source or a file it includes is newer
%   than it or gone, or when it was built from other sources, another TOP
%   or other options; else it is left as it is. Verilator's warnings are
%   shown and do not stop the build. Assertions in the design are checked
%   while it runs (a failing one stops it as $error does), and delays (#)
%   are ignored. This needs Verilator, make and a C++ compiler (Debian:
%   verilator, make, g++), and the virtual card: a build of ovrix against
%   a real card library has no simulated designs.
%
%   Inputs
%     SOURCES  a file name, or a cell array of file names, of Verilog (.v)
%              or SystemVerilog (.sv) sources.
%     TOP      the top module (default, or []: the first source's name
%              without its extension).
%     OUTPUT   the design file to make, in a folder that exists; ".ovsim"
%              is added to a name without an extension (default, or []:
%              TOP.ovsim beside the first source).
%
%   Options (names in any case)
%     'trace', FORMAT
%              'vcd' (the default) or 'fst': the format of the design's
%              waveform dumps (ovrix_vcard('trace', ...)), fixed when it
%              is built.
%     'include', FOLDERS
%              a folder name, or a cell array of them: searched in that
%              order for included files, after the sources' folders.
%              Relative names are taken from the current folder.
%     'define', MACROS
%              a cell array of texts 'NAME' or 'NAME=VALUE' (or one text):
%              macros, as if each source began with `define NAME VALUE.
%     'parameter', PARAMS
%              a struct whose fields set the top module's parameters: a
%              whole number (from -2^63 to 2^63-1), or a text for a string
%              parameter (holding no double quote or backslash).
%     'verilator', ARGS
%              a cell array of further arguments for Verilator, one word
%              each, such as {'-Wno-WIDTH'}. Verilator runs in a folder of
%              its own: give the names of files in them in full. What
%              Verilator makes, and where (--cc, --Mdir, --top-module,
%              ...), is set here and cannot be given.
%
%   Output
%     FILE     the full path of the design file.
%
%   Failures (each begins "ovrix_simbuild: ")
%     sources (input 1) must be a file name or a cell array of file names; got ...
%     top module (input 2) must be a module name; got ...
%     output file (input 3) must be a file name; got ...
%     input 4 must be an option: 'trace', 'include', 'define', ...
%     the parameter ID must be a whole number from -2^63 to 2^63-1 or a
%       text; got 1.5
%     the define '9X' must be NAME or NAME=VALUE, NAME an identifier ...
%     the text of the parameter LABEL cannot hold a double quote or a
%       backslash; got ...
%     the Verilator option '--Mdir' cannot be given: ...
%     top module 'x' is not in the sources, which define the modules a, b:
%       pass the top module as TOP
%     source 'x.v' does not exist
%     the include folder '...' does not exist
%     the folder of the output file '...' does not exist
%     Verilator is not installed: there is no 'verilator' on the PATH ...
%     Verilator cannot compile the sources:  (then Verilator's own message)
%     top module 'x' does not fit the card's bus: it lacks s_axi_bready
%       (input, 1 bit); s_axi_wdata is 64 bits wide; the card needs 32 ...
%     compiling the model failed:  (then the compiler's message)
%   Their identifiers: ovrix:simbuild:input (the inputs and options, and a
%   top module that is not in the sources), ovrix:simbuild:file,
%   ovrix:simbuild:tools, ovrix:simbuild:verilator, ovrix:simbuild:contract,
%   ovrix:simbuild:compile.
%
%   Example: the template design that comes with ovrix (beside the
%   plug-ins, on the path), built into the temporary folder
%     src = file_in_loadpath('ovrix_template.v');     % which(...) in MATLAB
%     file = ovrix_simbuild(src, [], fullfile(tempdir, 'ovrix_template'));
%     h = ovrix_init();
%     ovrix_config(h, file);
%     ovrix_write32(h, 8, uint32(42));
%     ovrix_read32(h, 8, 1, 1)       % 42, from register 2 of the design
%     ovrix_close(h);
%
%   Example: sources that include a header from an include folder, built
%   with two macros and two parameters
%     file = ovrix_simbuild({'rtl/probe.sv', 'rtl/fifo.sv'}, 'probe', [], ...
%                           'include', 'rtl/include', ...
%                           'define', {'SIMULATION', 'LANES=12'}, ...
%                           'parameter', struct('ID', 42, 'LABEL', 'card'));
%
%   See also ovrix_config, ovrix_setclockrate, ovrix_vcard, ovrix.

if nargin < 1
  error('ovrix:simbuild:input', ['ovrix_simbuild: sources (input 1) is missing: give a file ' ...
                                 'name or a cell array of file names']);
end
if nargin < 2
  top = [];
end
if nargin < 3
  output = [];
end

if isa(sources, 'string')
  sources = cellstr(sources);
end
if ischar(sources)
  sources = {sources};
end
if ~iscell(sources) || isempty(sources) || ...
    ~all(cellfun(@(s) ischar(s) && size(s, 1) == 1 && ~isempty(s), sources))
  error('ovrix:simbuild:input', ...
        'ovrix_simbuild: sources (input 1) must be a file name or a cell array of file names; got %s', ...
        describe(sources));
end
top = text_input(top, 'top module (input 2) must be a module name');
output = text_input(output, 'output file (input 3) must be a file name');

% The options as ovrix-simbuild takes them; it checks what they hold.
trace = 'vcd';
options = struct('include', {{}}, 'define', {{}}, 'parameter', {{}}, 'verilator', {{}});
if mod(numel(varargin), 2) ~= 0
  error('ovrix:simbuild:input', ...
        'ovrix_simbuild: options come in pairs, such as ''trace'', ''fst''');
end
for k = 1:2:numel(varargin)
  name = varargin{k};
  value = varargin{k + 1};
  if isa(name, 'string') && numel(name) == 1
    name = char(name);
  end
  if isa(value, 'string')
    value = cellstr(value);
    if numel(value) == 1
      value = value{1};
    end
  end
  if ~ischar(name) || size(name, 1) ~= 1 || ...
      ~any(strcmpi(name, {'trace', 'include', 'define', 'parameter', 'verilator'}))
    error('ovrix:simbuild:input', ['ovrix_simbuild: input %d must be an option: ''trace'', ' ...
                                   '''include'', ''define'', ''parameter'' or ''verilator''; got %s'], ...
          3 + k, name_of(name));
  end
  switch lower(name)
    case 'trace'
      if ~ischar(value) || ~any(strcmpi(value, {'vcd', 'fst'}))
        error('ovrix:simbuild:input', ...
              'ovrix_simbuild: the waveform format (''trace'') must be ''vcd'' or ''fst''; got %s', ...
              describe(value));
      end
      trace = lower(value);
    case 'include'
      folders = text_list(value, ['the include folders (''include'') must be a folder name ' ...
                                  'or a cell array of folder names']);
      for j = 1:numel(folders)
        if folders{j}(1) ~= '/'
          folders{j} = fullfile(pwd, folders{j});
        end
      end
      options.include = folders;
    case 'define'
      options.define = text_list(value, ['the macros (''define'') must be a cell array of ' ...
                                         'texts ''NAME'' or ''NAME=VALUE''']);
    case 'parameter'
      options.parameter = parameter_list(value);
    case 'verilator'
      options.verilator = text_list(value, ['the Verilator arguments (''verilator'') must be ' ...
                                            'a cell array of texts']);
  end
end

tool = find_tool();
command = sprintf('%s --name ovrix_simbuild --trace %s', quote(tool), trace);
if ~isempty(top)
  command = [command ' --top ' quote(top)];
end
if ~isempty(output)
  command = [command ' --output ' quote(output)];
end
kinds = fieldnames(options);
for j = 1:numel(kinds)
  words = options.(kinds{j});
  for k = 1:numel(words)
    command = [command ' --' kinds{j} ' ' quote(words{k})];
  end
end
for k = 1:numel(sources)
  command = [command ' ' quote(sources{k})];
end
[status, out] = system([command ' 2>&1']);
out = strtrim(out);
if status ~= 0
  ids = {'file', 'input', 'tools', 'verilator', 'contract', 'compile'};
  id = 'file';
  if status >= 1 && status <= numel(ids)
    id = ids{status};
  end
  if isempty(out)
    out = sprintf('ovrix_simbuild: ovrix-simbuild failed with exit status %d', status);
  end
  error(['ovrix:simbuild:' id], '%s', out);
end

% The last line is the file; what comes before it, Verilator's warnings.
breaks = find(out == 10);
if isempty(breaks)
  file = out;
else
  file = strtrim(out(breaks(end) + 1:end));
  fprintf('%s\n', out(1:breaks(end) - 1));
end
end

function value = text_input(value, what)
% An optional text input: [] or '' for its default, else a char row.
if isempty(value) && (isnumeric(value) || ischar(value))
  value = '';
elseif isa(value, 'string') && numel(value) == 1
  value = char(value);
elseif ~ischar(value) || size(value, 1) ~= 1
  error('ovrix:simbuild:input', 'ovrix_simbuild: %s; got %s', what, describe(value));
end
end

function list = text_list(value, what)
% A text, or a cell array of texts (none empty), as a row of texts.
if ischar(value) && size(value, 1) == 1
  value = {value};
end
if ~iscell(value) || ~all(cellfun(@(s) ischar(s) && size(s, 1) == 1 && ~isempty(s), value(:)'))
  error('ovrix:simbuild:input', 'ovrix_simbuild: %s; got %s', what, describe(value));
end
list = value(:)';
end

function list = parameter_list(value)
% A struct's fields as texts NAME=VALUE: whole numbers in decimal, texts in
% double quotes (so that a text that reads as a number stays a text).
if ~isstruct(value) || numel(value) ~= 1
  error('ovrix:simbuild:input', ['ovrix_simbuild: the parameters (''parameter'') must be a ' ...
                                 'struct of whole numbers and texts, such as ' ...
                                 'struct(''ID'', 42); got %s'], describe(value));
end
names = fieldnames(value);
list = cell(1, numel(names));
for k = 1:numel(names)
  v = value.(names{k});
  if isa(v, 'string') && numel(v) == 1
    v = char(v);
  end
  if ischar(v) && (size(v, 1) == 1 || isempty(v))
    list{k} = sprintf('%s="%s"', names{k}, v);
  elseif is_whole(v)
    list{k} = sprintf('%s=%d', names{k}, int64(v));
  else
    got = describe(v);
    if isnumeric(v) && isscalar(v) && isreal(v)
      got = num2str(v);
    end
    error('ovrix:simbuild:input', ['ovrix_simbuild: the parameter %s must be a whole number ' ...
                                   'from -2^63 to 2^63-1 or a text; got %s'], names{k}, got);
  end
end
end

function ok = is_whole(v)
% A real scalar whole number within 64 signed bits.
ok = (isnumeric(v) || islogical(v)) && isscalar(v) && isreal(v);
if ok && isinteger(v)
  ok = ~isa(v, 'uint64') || v <= uint64(intmax('int64'));
elseif ok
  v = double(v);
  ok = v == round(v) && v >= -2^63 && v < 2^63;
end
end

function tool = find_tool()
% ovrix-simbuild: beside this file, else beside the plug-ins.
folders = {fileparts(mfilename('fullpath'))};
plugin = which('ovrix_init');
if ~isempty(plugin)
  folders{end + 1} = fileparts(plugin);
end
for k = 1:numel(folders)
  tool = fullfile(folders{k}, 'ovrix-simbuild');
  if exist(tool, 'file') == 2
    return;
  end
end
error('ovrix:simbuild:tools', ['ovrix_simbuild: ovrix-simbuild is not beside ovrix_simbuild.m or ' ...
                               'the ovrix plug-ins (%s): simulated designs need the virtual card, ' ...
                               'and this ovrix was built without it'], strjoin(folders, ', '));
end

function q = quote(text)
% TEXT as one word for the shell.
q = ['''' strrep(text, '''', '''\''''') ''''];
end

function d = name_of(value)
% An option name as given, in quotes, for messages; else what it is.
if ischar(value) && size(value, 1) == 1
  d = ['''' value ''''];
else
  d = describe(value);
end
end

function d = describe(value)
% "1x1 double", "1x2 cell", ... for messages.
d = sprintf('%dx%d %s', size(value, 1), size(value, 2), class(value));
if ndims(value) > 2
  d = sprintf('%s array of %d dimensions', class(value), ndims(value));
end
end

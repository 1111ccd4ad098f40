function file = ovrix_simbuild(sources, top, output, varargin)
% OVRIX_SIMBUILD  Build a hardware design into a simulated design file for the virtual card.
%   FILE = ovrix_simbuild(SOURCES)
%   FILE = ovrix_simbuild(SOURCES, TOP)
%   FILE = ovrix_simbuild(SOURCES, TOP, OUTPUT)
%   FILE = ovrix_simbuild(..., 'trace', FORMAT)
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
%   The file is built again only when a source is newer than it (files the
%   sources include are not looked at: list them too, or delete the file).
%   Verilator's warnings are shown and do not stop the build. Assertions
%   in the design are checked while it runs (a failing one stops it as
%   $error does), and delays (#) are ignored. This needs
%   Verilator, make and a C++ compiler (Debian: verilator, make, g++), and
%   the virtual card: a build of ovrix against a real card library has no
%   simulated designs.
%
%   Inputs
%     SOURCES  a file name, or a cell array of file names, of Verilog (.v)
%              or SystemVerilog (.sv) sources.
%     TOP      the top module (default, or []: the first source's name
%              without its extension).
%     OUTPUT   the design file to make, in a folder that exists; ".ovsim"
%              is added to a name without an extension (default, or []:
%              TOP.ovsim beside the first source).
%     'trace', FORMAT
%              'vcd' (the default) or 'fst': the format of the design's
%              waveform dumps (ovrix_vcard('trace', ...)), fixed when it
%              is built.
%
%   Output
%     FILE     the full path of the design file.
%
%   Failures (each begins "ovrix_simbuild: ")
%     sources (input 1) must be a file name or a cell array of file names; got ...
%     top module (input 2) must be a module name; got ...
%     output file (input 3) must be a file name; got ...
%     source 'x.v' does not exist
%     the folder of the output file '...' does not exist
%     Verilator is not installed: there is no 'verilator' on the PATH ...
%     Verilator cannot compile the sources:  (then Verilator's own message)
%     top module 'x' does not fit the card's bus: it lacks s_axi_bready
%       (input, 1 bit); s_axi_wdata is 64 bits wide; the card needs 32 ...
%     compiling the model failed:  (then the compiler's message)
%   Their identifiers: ovrix:simbuild:input, ovrix:simbuild:file,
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

trace = 'vcd';
if mod(numel(varargin), 2) ~= 0
  error('ovrix:simbuild:input', ...
        'ovrix_simbuild: options come in pairs, such as ''trace'', ''fst''');
end
for k = 1:2:numel(varargin)
  name = varargin{k};
  value = varargin{k + 1};
  if ischar(name) && strcmpi(name, 'trace')
    if ~ischar(value) || ~any(strcmpi(value, {'vcd', 'fst'}))
      error('ovrix:simbuild:input', ...
            'ovrix_simbuild: the waveform format (''trace'') must be ''vcd'' or ''fst''; got %s', ...
            describe(value));
    end
    trace = lower(value);
  else
    error('ovrix:simbuild:input', ...
          'ovrix_simbuild: input %d must be the option ''trace''; got %s', 3 + k, describe(name));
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

function d = describe(value)
% "1x1 double", "1x2 cell", ... for messages.
d = sprintf('%dx%d %s', size(value, 1), size(value, 2), class(value));
if ndims(value) > 2
  d = sprintf('%s array of %d dimensions', class(value), ndims(value));
end
end

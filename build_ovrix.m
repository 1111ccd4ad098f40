function outdir = build_ovrix(varargin)
% BUILD_OVRIX  Build the ovrix MEX files with MATLAB's mex command.
%   build_ovrix()
%   build_ovrix('CardLibrary', '/path/to/libcard.so')
%   build_ovrix(..., 'OutDir', FOLDER)
%   OUTDIR = build_ovrix(...)
%
%   Builds one MEX file per command, with its help file beside it, into
%   OUTDIR (default: build-matlab in this folder), and copies the classes of
%   toolbox/ (ovrix_card) there too; then addpath(OUTDIR).
%   Each MEX file is gateway/gateway.cpp, the command's source and the
%   shared code of its folder (pio.cpp, dma.cpp, record_outputs.cpp), and
%   gateway/mex/mex_entry.cpp compiled with -DOVRIX_ENTRY=<command>_command,
%   as C++17 against the MEX binding (gateway/mex), using the
%   separate-complex API (-R2017b).
%
%   Without 'CardLibrary' the MEX files link the virtual card: its sources
%   (platform/vcard) and the event layer (platform/osevent) are first built
%   into shared libraries in OUTDIR with the system C++ compiler (c++, or
%   the CXX environment variable), and the ovrix_vcard helper is built too;
%   on Linux so are ovrix-simbuild, the program ovrix_simbuild runs to make
%   simulated designs, with its support files (ovrix-simbuild.d) and the
%   template design. This needs Linux or macOS. With 'CardLibrary' the MEX files link that
%   library instead (on Windows give its import library, .lib).
%
%   This recipe follows MATLAB's documented mex interface but is not run by
%   the project's tests (there is no MATLAB on the build machines); the
%   Octave builds (CMake, or pkg install) are the tested ones.
top = fileparts(mfilename('fullpath'));
opts = struct('CardLibrary', '', 'OutDir', fullfile(top, 'build-matlab'));
for k = 1:2:numel(varargin)
  opts.(validatestring(varargin{k}, fieldnames(opts))) = varargin{k + 1};
end
outdir = opts.OutDir;
if ~exist(outdir, 'dir')
  mkdir(outdir);
end
virtual = isempty(opts.CardLibrary);

gw = fullfile(top, 'gateway');
cm = fullfile(top, 'commands');
pf = fullfile(top, 'platform');
includes = {['-I' fullfile(gw, 'mex')], ['-I' gw], ['-I' cm]};
common = {'-R2017b', '-outdir', outdir};
link = {};
rpath = {};
if isunix
  common{end + 1} = 'CXXFLAGS=$CXXFLAGS -std=c++17 -fvisibility=hidden';
end

if ~isunix && virtual
  error('build_ovrix: the virtual card builds on Linux and macOS only; give ''CardLibrary''');
end
if isunix
  % The event objects the DMA commands wait on, and the virtual card.
  libs = {'ovrix_osevent', {fullfile(pf, 'osevent', 'osevent.cpp')}, {}};
  if virtual
    sim = fullfile(pf, 'vcard', 'sim');
    libs(2, :) = {'ovrix_vcard', {fullfile(pf, 'vcard', 'vcard.cpp'), ...
                                  fullfile(pf, 'vcard', 'vcard_status.cpp'), ...
                                  fullfile(sim, 'bridge.cpp'), fullfile(sim, 'contract.cpp'), ...
                                  fullfile(sim, 'design.cpp')}, ...
                  {['-L' outdir], '-lovrix_osevent', '-ldl'}};
  end
  for k = 1:size(libs, 1)
    build_shared(libs{k, 1}, libs{k, 2}, libs{k, 3}, outdir, ...
                 {gw, fullfile(pf, 'osevent'), fullfile(pf, 'vcard')});
  end
  link = {['-L' outdir]};
  if virtual
    link{end + 1} = '-lovrix_vcard';
  end
  link{end + 1} = '-lovrix_osevent';
  rpath = {outdir};
end
if ~virtual
  % A library file given to mex is linked as it is.
  link{end + 1} = opts.CardLibrary;
  rpath{end + 1} = fileparts(opts.CardLibrary);
end
% MATLAB's utIsInterruptPending, which the commands ask while a simulated
% design runs, so that Ctrl-C stops a long run or a transfer that waits.
link{end + 1} = '-lut';
if isunix
  % The MEX files find the libraries where they were linked from.
  link{end + 1} = ['LDFLAGS=$LDFLAGS' sprintf(' -Wl,-rpath,%s', rpath{:})];
end

% One MEX file per command source commands/<folder>/ovrix_*.cpp.
entry = fullfile(gw, 'mex', 'mex_entry.cpp');
sources = dir(fullfile(cm, '*', 'ovrix_*.cpp'));
for k = 1:numel(sources)
  folder = sources(k).folder;
  [~, name] = fileparts(sources(k).name);
  helpers = dir(fullfile(folder, '*.cpp'));
  helpers = {helpers(~strncmp({helpers.name}, 'ovrix_', 6)).name};
  helpers = cellfun(@(file) fullfile(folder, file), helpers, 'UniformOutput', false);
  mex(common{:}, includes{:}, ['-I' folder], ['-DOVRIX_ENTRY=' name '_command'], ...
      '-output', name, fullfile(gw, 'gateway.cpp'), helpers{:}, ...
      fullfile(folder, sources(k).name), entry, link{:});
  copyfile(fullfile(top, 'help', [name '.m']), outdir);
end
if virtual
  mex(common{:}, includes{:}, ['-I' fullfile(pf, 'vcard')], ['-I' fullfile(pf, 'osevent')], ...
      '-DOVRIX_ENTRY=ovrix_vcard_command', '-output', 'ovrix_vcard', ...
      fullfile(gw, 'gateway.cpp'), fullfile(top, 'tools', 'ovrix_vcard.cpp'), entry, link{:});
  copyfile(fullfile(top, 'help', 'ovrix_vcard.m'), outdir);
end
copyfile(fullfile(top, 'help', 'ovrix.m'), outdir);
copyfile(fullfile(top, 'toolbox', '*.m'), outdir);
copyfile(fullfile(top, 'examples', 'ovrix_sample.bit'), outdir);
if virtual && isunix && ~ismac
  % ovrix-simbuild, which ovrix_simbuild runs to make simulated designs for
  % the virtual card, with its support files and the template design.
  sim = fullfile(pf, 'vcard', 'sim');
  build_program(fullfile(outdir, 'ovrix-simbuild'), ...
                {fullfile(sim, 'simbuild.cpp'), fullfile(sim, 'contract.cpp')});
  support = fullfile(outdir, 'ovrix-simbuild.d');
  if ~exist(support, 'dir')
    mkdir(support);
  end
  for f = {'design_glue.cpp', 'ovrix_design.h', 'design.map'}
    copyfile(fullfile(sim, f{1}), support);
  end
  copyfile(fullfile(top, 'examples', 'designs', 'ovrix_template.v'), outdir);
end
fprintf('ovrix built in %s: addpath(''%s'')\n', outdir, outdir);
end

function build_program(file, sources)
% A program from C++ sources, with the system C++ compiler.
cxx = getenv('CXX');
if isempty(cxx)
  cxx = 'c++';
end
command = sprintf('"%s" -std=c++17 -O2 %s -o "%s"', cxx, sprintf('"%s" ', sources{:}), file);
[status, out] = system(command);
if status ~= 0
  error('build_ovrix: building %s failed:\n%s\n%s', file, command, out);
end
end

function build_shared(name, sources, libs, outdir, incdirs)
% lib<name>.so (.dylib on macOS) from C++ sources, with the system C++
% compiler. On Linux it stays loaded once loaded (-z nodelete): the card's
% state outlives clear mex, which unloads the MEX files.
cxx = getenv('CXX');
if isempty(cxx)
  cxx = 'c++';
end
if ismac
  file = fullfile(outdir, ['lib' name '.dylib']);
  shared = sprintf('-dynamiclib -install_name @rpath/lib%s.dylib', name);
else
  file = fullfile(outdir, ['lib' name '.so']);
  shared = sprintf('-shared -Wl,-soname,lib%s.so -Wl,-z,nodelete -Wl,-rpath,''$ORIGIN''', name);
end
command = sprintf('"%s" -std=c++17 -O2 -fPIC -fvisibility=hidden -pthread %s %s -o "%s" %s %s', ...
                  cxx, sprintf('-I"%s" ', incdirs{:}), sprintf('"%s" ', sources{:}), file, ...
                  shared, sprintf('%s ', libs{:}));
[status, out] = system(command);
if status ~= 0
  error('build_ovrix: building %s failed:\n%s\n%s', file, command, out);
end
end

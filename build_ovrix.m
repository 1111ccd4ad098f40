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
%   Without 'CardLibrary' the MEX files link the card library (the virtual
%   card, and real cards through the xdma driver when OVRIX_BACKEND is
%   'xdma'): it, the simulation library and the event layer are first built
%   into shared libraries in OUTDIR with the system C++ compiler (c++, or
%   the CXX environment variable), from the sources platform/sources.txt
%   lists, and the ovrix_vcard helper is built too;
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
includes = {['-I' fullfile(gw, 'mex')], ['-I' gw], ['-I' fullfile(pf, 'cardlib')], ...
            ['-I' fullfile(pf, 'osevent')], ['-I' cm]};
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
  % The event objects the DMA commands wait on and, unless a card library
  % is given, the card library with the simulation library it runs
  % simulated designs on: each from the sources platform/sources.txt lists,
  % exporting what its version script names (on Linux).
  %        name            sources                          libraries  version script  stays loaded
  libs = {'ovrix_osevent', platform_sources(pf, 'osevent'), {},        '',             true};
  if virtual
    libs(end + 1, :) = {'ovrix_sim', platform_sources(pf, 'sim'), {'-ldl'}, ...
                        fullfile(pf, 'sim', 'sim.map'), false};
    libs(end + 1, :) = {'ovrix_vcard', ...
                        [platform_sources(pf, 'cardlib'), platform_sources(pf, 'xdma')], ...
                        {['-L' outdir], '-lovrix_osevent', '-lovrix_sim', '-ldl'}, ...
                        fullfile(pf, 'cardlib', 'cardlib.map'), true};
  end
  incdirs = {fullfile(pf, 'cardlib'), fullfile(pf, 'cardlib', 'xdma'), fullfile(pf, 'osevent'), ...
             fullfile(pf, 'sim'), fullfile(pf, 'vcard', 'sim')};
  for k = 1:size(libs, 1)
    build_shared(libs{k, :}, outdir, incdirs);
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
  mex(common{:}, includes{:}, '-DOVRIX_ENTRY=ovrix_vcard_command', '-output', 'ovrix_vcard', ...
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
  build_program(fullfile(outdir, 'ovrix-simbuild'), platform_sources(pf, 'simbuild'), ...
                {fullfile(pf, 'sim'), sim});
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

function files = platform_sources(pf, name)
% The files of line NAME of platform/sources.txt ("NAME: FILE FILE ..."),
% as full paths: the source lists the CMake build and the package use too.
lines = regexp(fileread(fullfile(pf, 'sources.txt')), '\r?\n', 'split');
line = lines(strncmp(lines, [name ':'], numel(name) + 1));
if isempty(line)
  error('build_ovrix: platform/sources.txt has no line ''%s:''', name);
end
files = regexp(strtrim(line{1}(numel(name) + 2:end)), '\s+', 'split');
files = cellfun(@(f) fullfile(pf, f), files, 'UniformOutput', false);
end

function build_program(file, sources, incdirs)
% A program from C++ sources, with the system C++ compiler.
cxx = getenv('CXX');
if isempty(cxx)
  cxx = 'c++';
end
command = sprintf('"%s" -std=c++17 -O2 %s %s -o "%s"', cxx, sprintf('-I"%s" ', incdirs{:}), ...
                  sprintf('"%s" ', sources{:}), file);
[status, out] = system(command);
if status ~= 0
  error('build_ovrix: building %s failed:\n%s\n%s', file, command, out);
end
end

function build_shared(name, sources, libs, version_script, stays, outdir, incdirs)
% lib<name>.so (.dylib on macOS) from C++ sources, with the system C++
% compiler. On Linux it exports what VERSION_SCRIPT names (if any) and, when
% STAYS, it stays loaded once loaded (-z nodelete): the card's state
% outlives clear mex, which unloads the MEX files.
cxx = getenv('CXX');
if isempty(cxx)
  cxx = 'c++';
end
if ismac
  file = fullfile(outdir, ['lib' name '.dylib']);
  shared = sprintf('-dynamiclib -install_name @rpath/lib%s.dylib', name);
else
  file = fullfile(outdir, ['lib' name '.so']);
  shared = sprintf('-shared -Wl,-soname,lib%s.so -Wl,-rpath,''$ORIGIN''', name);
  if ~isempty(version_script)
    shared = sprintf('%s -Wl,--version-script,"%s"', shared, version_script);
  end
  if stays
    shared = [shared ' -Wl,-z,nodelete'];
  end
end
command = sprintf('"%s" -std=c++17 -O2 -fPIC -fvisibility=hidden -pthread %s %s -o "%s" %s %s', ...
                  cxx, sprintf('-I"%s" ', incdirs{:}), sprintf('"%s" ', sources{:}), file, ...
                  shared, sprintf('%s ', libs{:}));
[status, out] = system(command);
if status ~= 0
  error('build_ovrix: building %s failed:\n%s\n%s', file, command, out);
end
end

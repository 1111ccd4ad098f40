## ovrix_simbuild as a user runs it, from scratch: a design of its own
## (tests/designs/accumulator.v) copied into a scratch folder, built beside
## its source, loaded and driven; left alone while it is up to date, built
## again once a source is newer; a design with an include folder, macros
## and parameters (tests/designs/param_probe), which reads their values
## back; and what it says when it cannot build.
## (Run with the native build only: three builds from scratch in all.)

%!shared scratch, source, designs
%! designs = canonicalize_file_name(fullfile(fileparts(file_in_loadpath('run_tst.m')), '..', 'designs'));
%! scratch = tempname();
%! mkdir(scratch);
%! source = fullfile(scratch, 'accumulator.v');
%! copyfile(fullfile(designs, 'accumulator.v'), source);

%!test
%! file = ovrix_simbuild(source);
%! assert(file, fullfile(scratch, 'accumulator.ovsim'));
%! ovrix_vcard('reset');
%! h = ovrix_init();
%! ovrix_config(h, file);
%! for v = [5 7 30]
%!   ovrix_write32(h, 0, uint32(v));                 # each adds to the total
%! end
%! assert(ovrix_read32(h, 0, 2, 1), uint32([42 3]));
%! assert(errmsg(@() ovrix_write16(h, 0, uint16(1))), ...
%!        'ovrix_write16: Failed to write data: The design answered SLVERR (slave error): write at 0x00000000');
%! ovrix_close(h);
%!
%! ## Up to date: left alone.
%! system(sprintf('touch -d "-2 hours" "%s" && touch -d "-1 hour" "%s"', source, file));
%! before = stat(file).mtime;
%! assert(ovrix_simbuild({source}, 'accumulator'), file);
%! assert(stat(file).mtime, before);
%! ## A newer source is built again: Verilator runs (and finds the error put
%! ## in it), and the file built before stays.
%! fid = fopen(source, 'a');
%! fprintf(fid, 'module broken(\n');
%! fclose(fid);
%! [id, msg] = errid(@() ovrix_simbuild(source));
%! assert(id, 'ovrix:simbuild:verilator');
%! prefix = "ovrix_simbuild: Verilator cannot compile the sources:\n%Error: ";
%! assert(strncmp(msg, prefix, numel(prefix)), msg);
%! assert(! isempty(strfind(msg, 'accumulator.v:')), msg);
%! assert(stat(file).mtime, before);

%!test
%! ## Built from the scratch folder with relative names, where stale copies of
%! ## both headers lie: the one beside the source and the one in the include
%! ## folder are read, the current folder is not searched, and the macros and
%! ## parameters reach the design.
%! copyfile(fullfile(designs, 'param_probe'), fullfile(scratch, 'probe'));
%! for stale = {'PROBE_MAGIC', 'probe_defs.vh'; 'PROBE_LOCAL', 'probe_local.vh'}'
%!   fid = fopen(fullfile(scratch, stale{2}), 'w');
%!   fprintf(fid, 'localparam [31:0] %s = 32''hBAD0BAD0;\n', stale{1});
%!   fclose(fid);
%! end
%! here = pwd();
%! cd(scratch);
%! unwind_protect
%!   build = @(params) ovrix_simbuild('probe/param_probe.sv', [], [], 'include', 'probe/include', ...
%!                                    'define', {'LANES=12', 'FAST'}, 'parameter', params);
%!   params = struct('ID', 42, 'LABEL', 'card', 'BIG', 2^40 + 5);
%!   file = build(params);
%!   assert(file, fullfile(scratch, 'probe', 'param_probe.ovsim'));
%!   ovrix_vcard('reset');
%!   h = ovrix_init();
%!   ovrix_config(h, file);
%!   ## magic, local, LANES, FAST, ID, LABEL's last 4 characters, BIG low, high
%!   words = hex2dec({'C0DE0001', '10CA1000', 'C', '1', '2A', '63617264', '5', '100'})';
%!   assert(ovrix_read32(h, 0, 8, 1), uint32(words));
%!
%!   ## Without the include folder, the stale copy here does not stand in.
%!   [id, msg] = errid(@() ovrix_simbuild('probe/param_probe.sv'));
%!   assert(id, 'ovrix:simbuild:verilator');
%!   assert(! isempty(strfind(msg, 'Cannot find include file: probe_defs.vh')), msg);
%!
%!   ## The same options: left alone. A parameter changed: built again.
%!   system(sprintf('touch -d "-2 hours" probe/*.sv probe/*.vh probe/include/*.vh && touch -d "-1 hour" "%s"', file));
%!   before = stat(file).mtime;
%!   assert(build(params), file);
%!   assert(stat(file).mtime, before);
%!   params.ID = -7;
%!   params.BIG = int64(-5000000000);                  # 0xFFFFFFFE_D5FA0E00
%!   assert(build(params), file);
%!   assert(stat(file).mtime > before);
%!   ovrix_config(h, file);
%!   words([5 7 8]) = hex2dec({'FFFFFFF9', 'D5FA0E00', 'FFFFFFFE'});
%!   assert(ovrix_read32(h, 0, 8, 1), uint32(words));
%!   ovrix_close(h);
%!
%!   ## An included file newer than the design: built again (and Verilator
%!   ## finds the error put in it), the file built before left in place.
%!   fid = fopen('probe/include/probe_defs.vh', 'a');
%!   fprintf(fid, 'localparam broken\n');
%!   fclose(fid);
%!   system(sprintf('touch -d "-1 hour" "%s"', file));
%!   before = stat(file).mtime;
%!   [id, msg] = errid(@() build(params));
%!   assert(id, 'ovrix:simbuild:verilator');
%!   assert(! isempty(strfind(msg, 'probe_defs.vh:')), msg);
%!   assert(stat(file).mtime, before);
%! unwind_protect_cleanup
%!   cd(here);
%! end_unwind_protect

%!test
%! ## Refusals: each names what is wrong.
%! ## The accumulator with s_axi_bready made an inner wire, and a wider wstrb.
%! lacks = fullfile(scratch, 'lacks.v');
%! text = strrep(fileread(fullfile(designs, 'accumulator.v')), ...
%!               'input  wire        s_axi_bready,', '');
%! text = strrep(text, 'reg [31:0] total, count;', "reg [31:0] total, count;\n  wire s_axi_bready = 1'b1;");
%! text = strrep(text, 'input  wire [3:0]  s_axi_wstrb,', 'input  wire [7:0]  s_axi_wstrb,');
%! fid = fopen(lacks, 'w');
%! fputs(fid, text);
%! fclose(fid);
%! cases = {
%!   {@() ovrix_simbuild(lacks, 'accumulator'), 'ovrix:simbuild:contract', ...
%!    ['ovrix_simbuild: top module ''accumulator'' does not fit the card''s bus: it lacks ' ...
%!     's_axi_bready (input, 1 bit); s_axi_wstrb is 8 bits wide; the card needs 4']}
%!   {@() ovrix_simbuild(fullfile(scratch, 'none.v')), 'ovrix:simbuild:file', ...
%!    sprintf('ovrix_simbuild: source ''%s'' does not exist', fullfile(scratch, 'none.v'))}
%!   {@() ovrix_simbuild(lacks, [], fullfile(scratch, 'no', 'x')), 'ovrix:simbuild:file', ...
%!    sprintf('ovrix_simbuild: the folder of the output file ''%s'' does not exist', ...
%!            fullfile(scratch, 'no', 'x.ovsim'))}
%!   {@() ovrix_simbuild(3), 'ovrix:simbuild:input', ...
%!    'ovrix_simbuild: sources (input 1) must be a file name or a cell array of file names; got 1x1 double'}
%!   {@() ovrix_simbuild({lacks, 2}), 'ovrix:simbuild:input', ...
%!    'ovrix_simbuild: sources (input 1) must be a file name or a cell array of file names; got 1x2 cell'}
%!   {@() ovrix_simbuild(lacks, 7), 'ovrix:simbuild:input', ...
%!    'ovrix_simbuild: top module (input 2) must be a module name; got 1x1 double'}
%!   {@() ovrix_simbuild(lacks, 'accumulator', 'x', 'trace', 'png'), 'ovrix:simbuild:input', ...
%!    'ovrix_simbuild: the waveform format (''trace'') must be ''vcd'' or ''fst''; got 1x3 char'}
%!   {@() ovrix_simbuild(lacks, [], [], 'defines', {'FAST'}), 'ovrix:simbuild:input', ...
%!    ['ovrix_simbuild: input 4 must be an option: ''trace'', ''include'', ''define'', ' ...
%!     '''parameter'' or ''verilator''; got ''defines''']}
%!   {@() ovrix_simbuild(lacks, [], [], 'include', 'nowhere'), 'ovrix:simbuild:file', ...
%!    sprintf('ovrix_simbuild: the include folder ''%s'' does not exist', fullfile(pwd, 'nowhere'))}
%!   {@() ovrix_simbuild(lacks, [], [], 'include', {scratch, 3}), 'ovrix:simbuild:input', ...
%!    ['ovrix_simbuild: the include folders (''include'') must be a folder name or a cell ' ...
%!     'array of folder names; got 1x2 cell']}
%!   {@() ovrix_simbuild(lacks, [], [], 'define', {'FAST', '9LIVES=1'}), 'ovrix:simbuild:input', ...
%!    ['ovrix_simbuild: the define ''9LIVES=1'' must be NAME or NAME=VALUE, NAME an identifier ' ...
%!     '(letters, digits, _ and $, not beginning with a digit)']}
%!   {@() ovrix_simbuild(lacks, [], [], 'define', {"A=1\nB"}), 'ovrix:simbuild:input', ...
%!    'ovrix_simbuild: a define holds a control character (such as a line break)'}
%!   {@() ovrix_simbuild(lacks, [], [], 'parameter', struct('ID', 1.5)), 'ovrix:simbuild:input', ...
%!    'ovrix_simbuild: the parameter ID must be a whole number from -2^63 to 2^63-1 or a text; got 1.5'}
%!   {@() ovrix_simbuild(lacks, [], [], 'parameter', struct('ID', 2^63)), 'ovrix:simbuild:input', ...
%!    ['ovrix_simbuild: the parameter ID must be a whole number from -2^63 to 2^63-1 or a text; ' ...
%!     'got ' num2str(2^63)]}
%!   {@() ovrix_simbuild(lacks, [], [], 'parameter', struct('ID', {1, 2})), 'ovrix:simbuild:input', ...
%!    ['ovrix_simbuild: the parameters (''parameter'') must be a struct of whole numbers and ' ...
%!     'texts, such as struct(''ID'', 42); got 1x2 struct']}
%!   {@() ovrix_simbuild(lacks, [], [], 'parameter', struct('LABEL', 'say "hi"')), ...
%!    'ovrix:simbuild:input', ['ovrix_simbuild: the text of the parameter LABEL cannot hold a ' ...
%!                             'double quote or a backslash; got ''say "hi"''']}
%!   {@() ovrix_simbuild(lacks, [], [], 'verilator', {'-Wno-WIDTH', '-Mdir', 'x'}), ...
%!    'ovrix:simbuild:input', ['ovrix_simbuild: the Verilator option ''-Mdir'' cannot be given: ' ...
%!                             'ovrix-simbuild sets what Verilator makes, where, and for which ' ...
%!                             'top and waveform format']}
%!   ## A top the sources do not define: the modules they do define, with the
%!   ## include folder and macros applied.
%!   {@() ovrix_simbuild({lacks, fullfile(designs, 'param_probe', 'param_probe.sv')}, 'probe', ...
%!                       fullfile(scratch, 'probe'), 'include', fullfile(designs, 'param_probe', 'include')), ...
%!    'ovrix:simbuild:input', ['ovrix_simbuild: top module ''probe'' is not in the sources, which ' ...
%!                             'define the modules accumulator, param_probe: pass the top module as TOP']}
%! };
%! for k = 1:numel(cases)
%!   [id, msg] = errid(cases{k}{1});
%!   assert({id, msg}, cases{k}(2:3));
%! end
%! ## Without Verilator on the PATH.
%! path = getenv('PATH');
%! setenv('PATH', scratch);
%! unwind_protect
%!   [id, msg] = errid(@() ovrix_simbuild(lacks, 'accumulator'));
%! unwind_protect_cleanup
%!   setenv('PATH', path);
%! end_unwind_protect
%! assert(id, 'ovrix:simbuild:tools');
%! assert(msg, ['ovrix_simbuild: Verilator is not installed: there is no ''verilator'' on the ' ...
%!              'PATH (Debian: apt-get install verilator)']);

%!test
%! confirm_recursive_rmdir(false, 'local');
%! rmdir(scratch, 's');

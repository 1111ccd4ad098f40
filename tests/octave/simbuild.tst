## ovrix_simbuild as a user runs it, from scratch: a design of its own
## (tests/designs/accumulator.v) copied into a scratch folder, built beside
## its source, loaded and driven; left alone while it is up to date, built
## again once a source is newer; and what it says when it cannot build.
## (Run with the native build only: one build from scratch is enough.)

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

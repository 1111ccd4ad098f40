## The native and the MEX build behave alike, as an Octave user sees them:
## the same help, messages, output classes, shapes and values, each build in
## a fresh octave-cli (tests/octave/fingerprint.m).

%!test
%! native = fileparts(which('ovrix_init'));
%! builds = {native, fullfile(fileparts(native), 'ovrix-mex')};
%! assert(strcmp(which('ovrix_init'), fullfile(native, 'ovrix_init.oct')));
%! assert(exist(fullfile(builds{2}, 'ovrix_init.mex'), 'file') > 0);
%! here = fileparts(file_in_loadpath('fingerprint.m'));
%! octave_cli = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
%! texts = cell(1, 2);
%! for k = 1:2
%!   out = tempname();
%!   status = system(sprintf(['"%s" --no-gui --norc --no-history --no-window-system --quiet ' ...
%!                            '--eval "addpath(''%s''); addpath(''%s''); ' ...
%!                            'fid = fopen(''%s'', ''w''); fputs(fid, fingerprint()); fclose(fid);"'], ...
%!                           octave_cli, builds{k}, here, out));
%!   assert(status, 0);
%!   texts{k} = fileread(out);
%!   delete(out);
%! end
%! assert(numel(texts{1}) > 10000);
%! a = strsplit(texts{1}, "\n");
%! b = strsplit(texts{2}, "\n");
%! assert(numel(a), numel(b));
%! for k = 1:numel(a)
%!   assert(a{k}, b{k});
%! end

## Ctrl-C and SIGTERM while a simulated design runs: a child octave-cli with
## the plug-ins of this run loads the probe design (tests/designs), starts a
## run or a transfer that would take hours, and gets a real signal.

%!shared plugins, probe
%! plugins = fileparts(which('ovrix_init'));
%! probe = fullfile(fileparts(plugins), 'designs', 'axi_probe.ovsim');

%!function [out, rc, seconds] = signalled(plugins, probe, code, signal)
%! ## Runs CODE in a child octave-cli, on a card with the probe loaded;
%! ## once the child has been in CODE for half a second, sends it SIGNAL.
%! ## Returns what it printed, its exit status (from the shell: 128 + the
%! ## signal when a signal ended it) and the seconds from signal to exit.
%! dir = tempname();
%! mkdir(dir);
%! script = fullfile(dir, 'child.m');
%! fid = fopen(script, 'w');
%! fprintf(fid, ['addpath(''%s''); h = ovrix_init(); ovrix_config(h, ''%s'');\n' ...
%!               'disp(''ready''); fflush(stdout);\n%s\ndisp(''script ended'');\n'], ...
%!         plugins, probe, code);
%! fclose(fid);
%! log = fullfile(dir, 'out'); pidfile = fullfile(dir, 'pid'); rcfile = fullfile(dir, 'rc');
%! system(sprintf(['cd %s && (octave-cli --no-gui --norc --no-history --quiet %s ' ...
%!                 '>%s 2>&1 & echo $! >%s; wait $!; echo $? >%s.tmp; mv %s.tmp %s) &'], ...
%!                dir, script, log, pidfile, rcfile, rcfile, rcfile));
%! t = tic();
%! while (isempty(strfind(fileread_or_empty(log), 'ready')) && toc(t) < 120)
%!   pause(0.05);
%! end
%! assert(! isempty(strfind(fileread_or_empty(log), 'ready')), fileread_or_empty(log));
%! pause(0.5);
%! pid = str2double(fileread(pidfile));
%! t = tic();
%! kill(pid, signal);
%! while (! exist(rcfile, 'file') && toc(t) < 60)
%!   pause(0.02);
%! end
%! seconds = toc(t);
%! assert(exist(rcfile, 'file') == 2, 'the child did not end within 60 s of the signal');
%! out = fileread(log);
%! rc = str2double(fileread(rcfile));
%! printf('      signal %d: the child ended %.3f s after it\n', signal, seconds);
%! confirm_recursive_rmdir(false, 'local');
%! rmdir(dir, 's');
%!endfunction

%!function text = fileread_or_empty(file)
%! text = '';
%! if (exist(file, 'file') == 2)
%!   text = fileread(file);
%! end
%!endfunction

%!test
%! ## Ctrl-C: a run of 10^12 cycles fails with the interrupted status, and
%! ## the script that catches it goes on with a usable card.
%! code = ['try, ovrix_vcard(''run'', h, 1e12); catch err, disp(err.message); end\n' ...
%!         'ovrix_write32(h, 128, uint32(77)); disp(ovrix_read32(h, 128, 1));'];
%! [out, rc, seconds] = signalled(plugins, probe, sprintf(code), 2);
%! assert(rc, 0, out);
%! assert(! isempty(regexp(out, ['ovrix_vcard: Interrupted by the user \(Ctrl-C\) while ' ...
%!                               'the design ran: the run of 1000000000000 cycles stopped ' ...
%!                               'after \d+ cycles of aclk'], 'once')), out);
%! assert(! isempty(strfind(out, sprintf('77\nscript ended'))), out);
%! assert(seconds < 30, out);

%!test
%! ## Ctrl-C: a read of a register that never answers, under a cycle limit
%! ## of 10^15, ends the script with the interrupted status.
%! code = 'ovrix_vcard(''cycle_limit'', 1e15); x = ovrix_read32(h, hex2dec(''3800000''), 1)';
%! [out, rc, seconds] = signalled(plugins, probe, code, 2);
%! assert(rc != 0, out);
%! assert(! isempty(regexp(out, ['ovrix_read32: Failed to read data: Interrupted by the ' ...
%!                               'user \(Ctrl-C\) while the design ran: a read at ' ...
%!                               '0x03800000 stopped after \d+ cycles of aclk'], 'once')), out);
%! assert(isempty(strfind(out, 'script ended')), out);
%! assert(seconds < 30, out);

%!test
%! ## SIGTERM ends Octave, in a long run and in a transfer that waits.
%! codes = {'ovrix_vcard(''run'', h, 1e12);', ...
%!          'ovrix_vcard(''cycle_limit'', 1e15); ovrix_read32_dma(h, hex2dec(''3800000''), 8);'};
%! for k = 1:numel(codes)
%!   [out, rc, seconds] = signalled(plugins, probe, codes{k}, 15);
%!   assert(rc != 0, out);
%!   assert(isempty(strfind(out, 'script ended')), out);
%!   assert(seconds < 30, out);
%! end

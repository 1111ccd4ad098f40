## A session as a user has it: the card keeps its state across `clear all`,
## and the session that `help ovrix` shows runs from any folder.

%!test
%! ## `clear all` (and `clear functions`) unload every plug-in. The card, like
%! ## a powered one, keeps its handles, its loaded design and its memory.
%! ovrix_vcard('reset');
%! h = ovrix_init();
%! ovrix_config(h, file_in_loadpath('ovrix_sample.bit'));
%! ovrix_write32(h, 64, uint32([7 8 9]));
%! setenv('OVRIX_TEST_HANDLE', sprintf('%u', h));   # survives clear all
%! clear all
%! ## The plug-ins are gone from memory; the card library is not.
%! maps = fileread('/proc/self/maps');
%! assert(isempty(strfind(maps, which('ovrix_read32'))));
%! assert(! isempty(strfind(maps, 'libovrix_vcard.so')));
%! h = uint32(str2double(getenv('OVRIX_TEST_HANDLE')));
%! assert(ovrix_read32(h, 64, 3, 1), uint32([7 8 9]));
%! clear functions
%! assert(ovrix_read32_dma(h, 64, 3, 0, -4), uint32([7 8 9]));
%! assert(ovrix_vcard('handles'), 1);
%! ovrix_close(h);
%! unsetenv('OVRIX_TEST_HANDLE');

%!test
%! ## The typical session of `help ovrix`, as printed, from a folder that holds
%! ## none of ovrix's files.
%! ovrix_vcard('reset');
%! text = evalc('help ovrix');
%! lines = strsplit(text, "\n");
%! first = find(! cellfun(@isempty, strfind(lines, 'A typical session')), 1);
%! assert(! isempty(first), 'help ovrix shows no typical session');
%! lines = lines(first:end);
%! ## The session is the run of lines indented deeper than its heading.
%! indent = @(line) numel(line) - numel(regexprep(line, '^ *', ''));
%! session = {};
%! for k = 2:numel(lines)
%!   if (indent(lines{k}) <= indent(lines{1}) + 1 || isempty(strtrim(lines{k})))
%!     break;
%!   end
%!   session{end + 1} = lines{k};
%! end
%! assert(numel(session) >= 5);
%! start_dir = pwd;
%! scratch_dir = tempname();
%! mkdir(scratch_dir);
%! cd(scratch_dir);
%! unwind_protect
%!   eval(strjoin(session, "\n"));
%! unwind_protect_cleanup
%!   cd(start_dir);
%!   rmdir(scratch_dir);
%! end_unwind_protect
%! assert(ovrix_vcard('configured', 0));
%! assert(ovrix_vcard('handles'), 0);

## The example session runs through on the virtual card.

%!test
%! ovrix_vcard('reset');
%! examples = fullfile(fileparts(file_in_loadpath('run_tst.m')), '..', '..', 'examples');
%! out = evalc(sprintf("source('%s')", fullfile(examples, 'ovrix_demo.m')));
%! assert(! isempty(strfind(out, 'programmed loopback of 4 words: ok')));
%! assert(! isempty(strfind(out, 'DMA loopback of 1024 samples on channel 0: ok')));
%! png = fullfile(tempdir, 'ovrix_demo.png');
%! assert(! isempty(strfind(out, ['plot of the samples read back: ' png])));
%! assert(exist(png, 'file') == 2);
%! assert(ovrix_vcard('handles'), 0);
%! assert(ovrix_vcard('events'), 0);

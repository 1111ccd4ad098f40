#!/bin/sh
# doc_string.sh HELP_FILE: the help text of a command's help file as a C++
# header, for the native plug-in's doc string (OVRIX_DOC). The text is what
# Octave shows for the file: every line of its leading comment block, without
# the first %.
set -eu
printf 'static const char ovrix_doc[] = R"ovrixdoc('
sed -n '/^%/!q; s/^%//p' "$1"
printf ')ovrixdoc";\n#define OVRIX_DOC ovrix_doc\n'

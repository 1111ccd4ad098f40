# ovrix_add_design(<name> SOURCES <file>... [TOP <module>] [TRACE vcd|fst]
#                  [INCLUDE_DIRS <dir>...] [DEFINES <NAME[=VALUE]>...]
#                  [PARAMETERS <NAME=VALUE>...] [VERILATOR_ARGS <arg>...]
#                  [OUTPUT_DIR <dir>])
#
# Builds the simulated design file <dir>/<name>.ovsim from Verilog or
# SystemVerilog sources with ovrix-simbuild (the target ovrix_simbuild_tool),
# at build time, as the target <name> (part of ALL). TOP is the top module
# (default: the first source's name), TRACE the format of its waveform dumps
# (default vcd), OUTPUT_DIR the folder (default: the current binary folder).
# INCLUDE_DIRS are searched for included files after the sources' own
# folders (relative ones are taken from the current source folder);
# DEFINES are macros, NAME or NAME=VALUE; PARAMETERS set the top
# module's parameters, a whole number in decimal or else a text (in double
# quotes, \"42\", for a text that reads as a number); VERILATOR_ARGS go to
# Verilator as they are, one word each.
# The target's property OVRIX_DESIGN_FILE holds the file's path.
#
# The file is rebuilt when a source, a file it includes (CMake 3.20 and
# later, through the list ovrix-simbuild writes), ovrix-simbuild or its
# support files change, and when the options change. Each build runs two
# compile jobs, so that several designs build side by side without swamping
# the machine.

# The files an included file was found in are absolute: no depfile rewriting.
if(POLICY CMP0116)
  cmake_policy(SET CMP0116 NEW)
endif()

function(ovrix_add_design name)
  cmake_parse_arguments(ARG "" "TOP;TRACE;OUTPUT_DIR"
                        "SOURCES;INCLUDE_DIRS;DEFINES;PARAMETERS;VERILATOR_ARGS" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "ovrix_add_design(${name}): no SOURCES")
  endif()
  if(NOT TARGET ovrix_simbuild_tool)
    message(FATAL_ERROR "ovrix_add_design(${name}): ovrix-simbuild is not built (a real card library?)")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  if(ARG_OUTPUT_DIR)
    set(dir ${ARG_OUTPUT_DIR})
  endif()
  file(MAKE_DIRECTORY ${dir})
  set(output ${dir}/${name}.ovsim)
  set(sources "")
  foreach(source ${ARG_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  set(args --output ${output} --jobs 2 --force)
  if(ARG_TOP)
    list(APPEND args --top ${ARG_TOP})
  endif()
  if(ARG_TRACE)
    list(APPEND args --trace ${ARG_TRACE})
  endif()
  foreach(folder ${ARG_INCLUDE_DIRS})
    get_filename_component(folder ${folder} ABSOLUTE)
    list(APPEND args --include ${folder})
  endforeach()
  foreach(define ${ARG_DEFINES})
    list(APPEND args --define ${define})
  endforeach()
  foreach(parameter ${ARG_PARAMETERS})
    list(APPEND args --parameter ${parameter})
  endforeach()
  foreach(arg ${ARG_VERILATOR_ARGS})
    list(APPEND args --verilator ${arg})
  endforeach()

  # The Makefile generators rerun a command when its dependencies change, not
  # its command line: the options go into a file, written only when they
  # change, that the design depends on.
  set(options_file ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/ovrix_design_${name}.options)
  string(REPLACE ";" "\n" options "${args};${sources}\n")
  set(old_options "")
  if(EXISTS ${options_file})
    file(READ ${options_file} old_options)
  endif()
  if(NOT old_options STREQUAL options)
    file(WRITE ${options_file} "${options}")
  endif()

  set(depfile "")
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.20 AND CMAKE_GENERATOR MATCHES "Make|Ninja")
    set(depfile_path ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/ovrix_design_${name}.d)
    list(APPEND args --depfile ${depfile_path})
    set(depfile DEPFILE ${depfile_path})
  endif()
  add_custom_command(OUTPUT ${output}
    COMMAND ovrix_simbuild_tool ${args} ${sources}
    DEPENDS ${sources} ${options_file} ovrix_simbuild_tool ${OVRIX_SIMBUILD_SUPPORT}
    ${depfile}
    COMMENT "Simulated design ${name}.ovsim"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${output})
  set_target_properties(${name} PROPERTIES OVRIX_DESIGN_FILE ${output})
endfunction()

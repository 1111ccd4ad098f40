# ovrix_add_design(<name> SOURCES <file>... [TOP <module>] [TRACE vcd|fst]
#                  [OUTPUT_DIR <dir>])
#
# Builds the simulated design file <dir>/<name>.ovsim from Verilog or
# SystemVerilog sources with ovrix-simbuild (the target ovrix_simbuild_tool),
# at build time, as the target <name> (part of ALL). TOP is the top module
# (default: the first source's name), TRACE the format of its waveform dumps
# (default vcd), OUTPUT_DIR the folder (default: the current binary folder).
# The target's property OVRIX_DESIGN_FILE holds the file's path.
#
# The file is rebuilt when a source, ovrix-simbuild or its support files
# change. Each build runs two compile jobs, so that several designs build
# side by side without swamping the machine.
function(ovrix_add_design name)
  cmake_parse_arguments(ARG "" "TOP;TRACE;OUTPUT_DIR" "SOURCES" ${ARGN})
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
  add_custom_command(OUTPUT ${output}
    COMMAND ovrix_simbuild_tool ${args} ${sources}
    DEPENDS ${sources} ovrix_simbuild_tool ${OVRIX_SIMBUILD_SUPPORT}
    COMMENT "Simulated design ${name}.ovsim"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${output})
  set_target_properties(${name} PROPERTIES OVRIX_DESIGN_FILE ${output})
endfunction()

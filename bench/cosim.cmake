# The co-simulation benchmark's floor: ovrix_cosim_harness in build/bench, a
# bare C++ loop over the ports of the example design (build/designs/
# regblock.ovsim) that bench/bench_cosim.m sets beside the bridge. Needs the
# virtual card and Verilator (tests/designs builds the design).
if(TARGET regblock AND NOT OVRIX_SANITIZE)
  add_executable(ovrix_cosim_harness ${CMAKE_CURRENT_LIST_DIR}/cosim_harness.cpp)
  target_include_directories(ovrix_cosim_harness PRIVATE ${PROJECT_SOURCE_DIR}/platform/vcard/sim)
  target_link_libraries(ovrix_cosim_harness PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(ovrix_cosim_harness PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(ovrix_cosim_harness regblock)
endif()

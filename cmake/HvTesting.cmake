# hv_add_qtest(NAME SOURCES src... LIBS lib...)
# One QtTest executable per unit area, registered with ctest. Anything with Qt runs on
# the offscreen platform so tests need no display; fixtures are found through
# HV_SOURCE_DIR and resources through the assets copied next to the executables.
function(hv_add_qtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE HV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             HV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  hv_warnings(${name})
  add_dependencies(${name} hv_assets)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}")
endfunction()

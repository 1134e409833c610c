# One subsystem folder: its engine (every .cpp outside ui/, no widgets; target kestrin_<name>)
# and its windows (ui/; target kestrin_<name>_ui). The link lines state the direction of the
# dependencies: an engine links engines below it, a window library links its engine, the shell's
# window library and engines, never another subsystem's window library.
#
#   kestrin_subsystem(editor ENGINE_DEPS kestrin_generation UI_DEPS kestrin_shell)
function(kestrin_subsystem name)
  cmake_parse_arguments(A "" "" "ENGINE_DEPS;UI_DEPS" ${ARGN})
  file(GLOB_RECURSE _engine CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _engine EXCLUDE REGEX "${CMAKE_CURRENT_SOURCE_DIR}/ui/")
  if(_engine)
    add_library(kestrin_${name} STATIC ${_engine})
    target_link_libraries(kestrin_${name} PUBLIC ${A_ENGINE_DEPS})
  else()
    add_library(kestrin_${name} INTERFACE)
    target_link_libraries(kestrin_${name} INTERFACE ${A_ENGINE_DEPS})
  endif()
  file(GLOB_RECURSE _ui CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.hpp)
  add_library(kestrin_${name}_ui STATIC ${_ui})
  target_link_libraries(kestrin_${name}_ui PUBLIC kestrin_${name} kestrin_shell ${A_UI_DEPS})
endfunction()

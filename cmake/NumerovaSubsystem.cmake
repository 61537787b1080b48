# numerova_empty_subsystem(NAME [LOGIC_LIBS lib...])
#
# The shape of a subsystem folder still without code of its own: a logic library
# numerova_NAME that links QtCore and the data layer only (so its tests need no
# window) and a windows library numerova_NAME_ui of dialogs thin over it. Both are
# interface libraries until the folder's first source file; they then become
# STATIC libraries as in accounts/CMakeLists.txt. The main window's page of the
# folder is a file of shell/paginas/, and numerova_ppal links the windows library.
function(numerova_empty_subsystem name)
  cmake_parse_arguments(S "" "" "LOGIC_LIBS" ${ARGN})
  add_library(numerova_${name} INTERFACE)
  target_include_directories(numerova_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(numerova_${name} INTERFACE numerova_data ${S_LOGIC_LIBS} Qt5::Core)

  add_library(numerova_${name}_ui INTERFACE)
  target_link_libraries(numerova_${name}_ui INTERFACE
    numerova_${name} numerova_shell_forms numerova_wiring numerova_dataman Qt5::Widgets)
endfunction()

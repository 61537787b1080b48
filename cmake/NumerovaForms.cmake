# numerova_add_forms(TARGET FORM.ui...)
#
# Generates the form class of each Qt Designer form (ui_<form's class>.h, see
# ui/formclass.h) into <build>/forms and makes TARGET build them first and see
# them. The generated headers are system includes: uic's code is not ours to fix.
# The generator, numerova-formgen, is built by ui/.
function(numerova_add_forms target)
  set(outdir ${CMAKE_BINARY_DIR}/forms)
  file(MAKE_DIRECTORY ${outdir})
  foreach(ui ${ARGN})
    get_filename_component(ui_abs ${ui} ABSOLUTE)
    get_filename_component(base ${ui} NAME_WE)
    # The form class is named after the form's <class>, read here so CMake knows
    # the file it will get.
    file(STRINGS ${ui_abs} class_line REGEX "<class>[^<]+</class>" LIMIT_COUNT 1)
    string(REGEX REPLACE ".*<class>([^<]+)</class>.*" "\\1" form_class "${class_line}")
    if(NOT form_class)
      message(FATAL_ERROR "${ui}: no <class> element")
    endif()
    set(header ${outdir}/ui_${form_class}.h)
    add_custom_command(
      OUTPUT ${header} ${outdir}/${base}_uic.h
      COMMAND numerova-formgen $<TARGET_FILE:Qt5::uic> ${ui_abs} ${outdir}
      DEPENDS ${ui_abs} numerova-formgen Qt5::uic
      COMMENT "Form class ui_${form_class} from ${base}.ui"
      VERBATIM)
    target_sources(${target} PRIVATE ${header})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ui_abs})
  endforeach()
  target_include_directories(${target} SYSTEM PUBLIC ${outdir})
endfunction()

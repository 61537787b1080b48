# numerova_add_tests()
# The calling folder's tests/, when the tests are built (NUMEROVA_TESTS).
macro(numerova_add_tests)
  if(NUMEROVA_TESTS)
    add_subdirectory(tests)
  endif()
endmacro()

# numerova_add_gtest(NAME SOURCES src... LIBS lib... [DEFS def...] [DEPENDS target...]
#                    [TIMEOUT seconds])
# One GoogleTest executable: built, linked, and its tests discovered by ctest to run
# on the offscreen platform (harmless for tests without widgets) with the engine's
# lock order checked.
function(numerova_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;DEFS;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  if(T_DEFS)
    target_compile_definitions(${name} PRIVATE ${T_DEFS})
  endif()
  if(T_DEPENDS)
    add_dependencies(${name} ${T_DEPENDS})
  endif()
  # NUMEROVA_LOCK_ORDER: a lock waited for out of the engine's order stops the
  # test (data/engine/locks.h), in it and in the children it starts.
  set(props ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ENVIRONMENT_MODIFICATION "NUMEROVA_LOCK_ORDER=set:1")
  if(T_TIMEOUT)
    list(APPEND props TIMEOUT ${T_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# numerova_add_child(NAME SOURCE src LIBS lib... FOR test... DEFINE MACRO [DEPENDS target...])
# A second process of the tests (another workstation, or a writer killed at a chosen
# write by the preloaded killwrite library): built with them, its path handed to
# each of the tests named in FOR that exists, as the macro MACRO.
function(numerova_add_child name)
  cmake_parse_arguments(C "" "SOURCE;DEFINE" "LIBS;FOR;DEPENDS" ${ARGN})
  add_executable(${name} ${C_SOURCE})
  target_link_libraries(${name} PRIVATE ${C_LIBS})
  foreach(t ${C_FOR})
    if(TARGET ${t})
      add_dependencies(${t} ${name} ${C_DEPENDS})
      target_compile_definitions(${t} PRIVATE ${C_DEFINE}="$<TARGET_FILE:${name}>")
    endif()
  endforeach()
endfunction()

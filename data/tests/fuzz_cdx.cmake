# libFuzzer targets of the index engine, built only with -DNUMEROVA_FUZZ=ON, with
# clang, in a build folder of their own:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DNUMEROVA_FUZZ=ON
#   cmake --build build-fuzz --target fuzz_cdx_page fuzz_cdx_file
#   build-fuzz/data/tests/fuzz_cdx_page -max_total_time=60
# The engine sources are compiled into each target so that the fuzzer sees (and is
# guided by) the code it tests.
if(NUMEROVA_FUZZ)
  file(GLOB CDX_ENGINE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../engine/cdx*.cpp)
  set(CDX_FUZZ_SOURCES
      ${CDX_ENGINE_SOURCES}
      ${CMAKE_CURRENT_LIST_DIR}/../engine/keyexpr.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../engine/error.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../engine/patience.cpp
      ${CMAKE_CURRENT_LIST_DIR}/../engine/field.cpp)
  foreach(target fuzz_cdx_page fuzz_cdx_file)
    add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp ${CDX_FUZZ_SOURCES})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined
                           -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${target} PRIVATE Qt5::Core)
  endforeach()
endif()

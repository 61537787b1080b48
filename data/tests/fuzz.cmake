# libFuzzer targets of the engine, built only with -DNUMEROVA_FUZZ=ON and clang, in a
# build folder of their own; ctest does not run them:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DNUMEROVA_FUZZ=ON
#   cmake --build build-fuzz --target fuzz_headers fuzz_cdx_page fuzz_cdx_file fuzz_table fuzz_shared
#   build-fuzz/data/tests/fuzz_cdx_page -max_total_time=60 data/tests/fuzz_corpus/cdx_page
# Each target links the engine library, which is instrumented too, so that the fuzzer
# sees (and is guided by) the code it tests and every source the engine needs is there.
if(NUMEROVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "NUMEROVA_FUZZ needs clang: CC=clang CXX=clang++ cmake -DNUMEROVA_FUZZ=ON ...")
  endif()
  set(FUZZ_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined)
  target_compile_options(numerova_engine PRIVATE -fsanitize=fuzzer-no-link ${FUZZ_SANITIZERS})
  target_link_options(numerova_engine INTERFACE ${FUZZ_SANITIZERS})
  foreach(target fuzz_headers fuzz_cdx_page fuzz_cdx_file fuzz_table fuzz_shared)
    add_executable(${target} ${CMAKE_CURRENT_LIST_DIR}/${target}.cpp)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer ${FUZZ_SANITIZERS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer ${FUZZ_SANITIZERS})
    target_link_libraries(${target} PRIVATE numerova_engine Qt5::Core)
  endforeach()
endif()

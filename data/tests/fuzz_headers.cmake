# The libFuzzer target of the file decoders: only with -DNUMEROVA_FUZZ=ON and
# clang (CC=clang CXX=clang++), in a build folder of its own. Not run by ctest:
#   build-fuzz/data/tests/fuzz_headers -max_total_time=60 corpus/
if(NUMEROVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "NUMEROVA_FUZZ needs clang: CC=clang CXX=clang++ cmake -DNUMEROVA_FUZZ=ON ...")
  endif()
  # The engine is instrumented too, so the fuzzer sees inside the decoders.
  target_compile_options(numerova_engine PRIVATE -fsanitize=fuzzer-no-link,address)
  target_link_options(numerova_engine INTERFACE -fsanitize=address)
  add_executable(fuzz_headers ${CMAKE_CURRENT_LIST_DIR}/fuzz_headers.cpp)
  target_compile_options(fuzz_headers PRIVATE -fsanitize=fuzzer,address)
  target_link_options(fuzz_headers PRIVATE -fsanitize=fuzzer,address)
  target_link_libraries(fuzz_headers PRIVATE numerova_engine Qt5::Core)
endif()

if(VORAND_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build (a clang build directory of its own, scripts/fuzz.sh): every
# library is instrumented for coverage, so that the fuzzers are guided by the
# readers, the filter parser, the listener and what they call, not only by
# their own harnesses. The fuzz targets link libFuzzer itself.
if(VORAND_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

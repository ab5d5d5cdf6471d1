add_compile_options(-Wall -Wextra)

# GCC 12 at -O2 warns about std::string's own copy inside
# `"literal" + std::move(text)` (GCC bug 105329, a false positive in
# libstdc++'s inlined code, not in ours).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(VORAND_DEBUG=1)
endif()

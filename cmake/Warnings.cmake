add_compile_options(-Wall -Wextra)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_definitions(VORAND_DEBUG=1)
endif()

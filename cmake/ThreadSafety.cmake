# The clang thread-safety job: `cmake --build <dir> --target thread_safety`
# checks every server source with clang's -Wthread-safety analysis, so that
# the GUARDED_BY / EXCLUDES annotations (common/uThreadAnnotations.h) hold
# whatever compiler builds the program. Each file is checked for syntax only;
# a finding fails the target. Defined when clang++ is on the machine.

find_program(VORAND_CLANGXX NAMES clang++)
if(VORAND_CLANGXX)
  file(GLOB_RECURSE VORAND_CHECKED_SOURCES CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/common/*.cpp ${CMAKE_SOURCE_DIR}/db/*.cpp
       ${CMAKE_SOURCE_DIR}/http/*.cpp ${CMAKE_SOURCE_DIR}/server/*.cpp)
  set(VORAND_THREAD_SAFETY_STAMPS)
  foreach(source IN LISTS VORAND_CHECKED_SOURCES)
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
    set(stamp ${CMAKE_BINARY_DIR}/thread-safety/${name}.checked)
    get_filename_component(stampDir ${stamp} DIRECTORY)
    file(MAKE_DIRECTORY ${stampDir})
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${VORAND_CLANGXX} -std=c++20 -fsyntax-only -Wthread-safety -Werror=thread-safety
              -Wno-unknown-warning-option -I${CMAKE_SOURCE_DIR}
              -I${CMAKE_BINARY_DIR}/generated
              ${source}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${source}
      IMPLICIT_DEPENDS CXX ${source}
      COMMENT "Thread-safety analysis of ${name}"
      VERBATIM)
    list(APPEND VORAND_THREAD_SAFETY_STAMPS ${stamp})
  endforeach()
  add_custom_target(thread_safety DEPENDS ${VORAND_THREAD_SAFETY_STAMPS})
endif()

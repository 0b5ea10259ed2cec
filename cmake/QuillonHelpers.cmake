# Small helpers so that adding a source or a test file needs no CMake edit.

set(QUILLON_WARNINGS -Wall -Wextra)

# quillon_library(<name> DIR <dir> [DEPS <targets>...])
# A static library made of every .cpp in <dir> (not recursive).
function(quillon_library name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${ARG_DIR}/*.h)
  if(NOT sources)
    # Nothing to compile yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources} ${headers})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${QUILLON_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# quillon_test_dir(<dir> DEPS <targets>...)
# tests/<dir>/*_test.cpp  -> <dir>_tests   (unit tests, label "unit"; run in parallel)
# tests/<dir>/*_ltest.cpp -> <dir>_ltests  (real sockets on 127.0.0.x, label "loopback"; serial,
#                                           since instances bind fixed addresses and port 8765)
# tests/<dir>/*_itest.cpp -> <dir>_itests  (tests against real services, label "integration")
# Integration tests that use the sound server (their file names SharedPulseTest, PrivatePulseTest
# or QUILLON_TEST_PULSE) go to <dir>_sound_itests instead and also carry the label "sound", so
# that the test script can run them once more against another server.
function(quillon_test_dir dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  foreach(kind test ltest itest)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_${kind}.cpp)
    if(kind STREQUAL "test")
      quillon_test_target(${dir}_tests unit "${sources}" ${ARG_DEPS})
    elseif(kind STREQUAL "ltest")
      quillon_test_target(${dir}_ltests loopback "${sources}" ${ARG_DEPS})
    else()
      set(sound_sources)
      foreach(source ${sources})
        # Read again whenever the file changes, so that a test moves when it starts using sound.
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
        file(STRINGS ${source} uses_sound REGEX "SharedPulseTest|PrivatePulseTest|QUILLON_TEST_PULSE"
             LIMIT_COUNT 1)
        if(uses_sound)
          list(APPEND sound_sources ${source})
        endif()
      endforeach()
      if(sound_sources)
        list(REMOVE_ITEM sources ${sound_sources})
      endif()
      quillon_test_target(${dir}_itests integration "${sources}" ${ARG_DEPS})
      quillon_test_target(${dir}_sound_itests "integration;sound" "${sound_sources}" ${ARG_DEPS})
    endif()
  endforeach()
endfunction()

# quillon_test_target(<target> <labels> <sources> <deps>...): nothing without sources.
function(quillon_test_target target labels sources)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${QUILLON_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARGN} quillon_test_support GTest::gmock_main)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    TEST_LIST ${target}_TESTS
    PROPERTIES TIMEOUT 300)
  # The labels are set once the tests are known: a list of them would not survive the
  # properties above.
  set(label_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
  file(WRITE ${label_file}
       "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_file})
endfunction()

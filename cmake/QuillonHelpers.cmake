# Small helpers so that adding a source or a test file needs no CMake edit.

set(QUILLON_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # The lock annotations (platform/thread_annotations.h) are checked; a breach fails the build.
  list(APPEND QUILLON_WARNINGS -Wthread-safety -Werror=thread-safety)
endif()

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

# quillon_test_locks(<source> <kind> <out-var>)
# The shared things a loopback or integration test file uses, as RESOURCE_LOCK names, so that
# `ctest -j N` never runs two users of one at once. Read from the file itself, so that a new test
# needs no entry anywhere:
#   "udp-8765"      every loopback test, and an integration test that names a 127.0.0.x address
#   "pulseaudio"    the shared test server (QUILLON_TEST_PULSE, SharedPulseTest)
#   "avahi"         QUILLON_TEST_AVAHI
#   "session-bus"   QUILLON_TEST_SESSION_BUS
#   "x-display"     QUILLON_TEST_DISPLAY
#   and every service the real program uses, for a file that starts it (ProgramProcess)
function(quillon_test_locks source kind out)
  # Read again whenever the file changes, so that a test gets the lock it starts to need.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} text)
  set(locks)
  if(kind STREQUAL "ltest" OR text MATCHES "127\\.0\\.0\\.")
    list(APPEND locks udp-8765)
  endif()
  if(text MATCHES "QUILLON_TEST_PULSE|SharedPulseTest")
    list(APPEND locks pulseaudio)
  endif()
  foreach(pair "QUILLON_TEST_AVAHI=avahi" "QUILLON_TEST_SESSION_BUS=session-bus" "QUILLON_TEST_DISPLAY=x-display")
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 marker)
    list(GET pair 1 lock)
    if(text MATCHES "${marker}")
      list(APPEND locks ${lock})
    endif()
  endforeach()
  # The real program advertises on Avahi, names itself on the session bus and opens the sound
  # server, whatever its test file names.
  if(text MATCHES "ProgramProcess")
    list(APPEND locks avahi session-bus pulseaudio)
    list(REMOVE_DUPLICATES locks)
  endif()
  set(${out} "${locks}" PARENT_SCOPE)
endfunction()

# quillon_test_dir(<dir> DEPS <targets>...)
# tests/<dir>/*_test.cpp  -> <dir>_tests        (unit tests, label "unit"; any number at once)
# tests/<dir>/<name>_ltest.cpp -> <dir>_<name>_ltest  (real sockets on 127.0.0.x, label "loopback")
# tests/<dir>/<name>_itest.cpp -> <dir>_<name>_itest  (real services, label "integration")
# A loopback or integration file is a program of its own, so that its tests hold only the locks
# it needs (quillon_test_locks) and the rest run beside them. Integration files that use the sound
# server (they name SharedPulseTest, PrivatePulseTest or QUILLON_TEST_PULSE) also carry the label
# "sound", so that the test script can run them once more against another server.
function(quillon_test_dir dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  foreach(kind test ltest itest)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_${kind}.cpp)
    if(NOT sources)
      continue()
    endif()
    if(kind STREQUAL "test")
      quillon_test_program(${dir}_tests unit "" ${sources} DEPS ${ARG_DEPS})
      continue()
    endif()
    foreach(source ${sources})
      get_filename_component(name ${source} NAME_WE)
      quillon_test_locks(${source} ${kind} locks)
      set(labels integration)
      if(kind STREQUAL "ltest")
        set(labels loopback)
      else()
        file(STRINGS ${source} uses_sound REGEX "SharedPulseTest|PrivatePulseTest|QUILLON_TEST_PULSE"
             LIMIT_COUNT 1)
        if(uses_sound)
          set(labels "integration;sound")
        endif()
      endif()
      quillon_test_program(${dir}_${name} "${labels}" "${locks}" ${source} DEPS ${ARG_DEPS})
    endforeach()
  endforeach()
endfunction()

# quillon_test_program(<target> <labels> <locks> <sources>... DEPS <targets>...)
function(quillon_test_program target labels locks)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${target} PRIVATE ${QUILLON_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} quillon_test_support GTest::gmock_main)
  # Listing the tests of a sanitizer build on a busy machine can take far more than the default 5 s.
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 300)
  # PROPERTIES cannot carry a list, so labels and locks are set by a script that CTest runs after
  # the discovery has listed the program's tests in ${target}_TESTS.
  set(properties "LABELS \"${labels}\"")
  if(locks)
    string(APPEND properties " RESOURCE_LOCK \"${locks}\"")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(WRITE ${script} "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ${properties})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

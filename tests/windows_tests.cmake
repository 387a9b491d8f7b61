# The unit tests of the Windows build (included by tests/CMakeLists.txt).
# GoogleTest is built from source with the same compiler where its sources
# are (a cross build finds none installed for it); a native build may use
# an installed one instead.
set(KORRIDAN_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows build")
if(EXISTS ${KORRIDAN_GOOGLETEST_SOURCE}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KORRIDAN_GOOGLETEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its code is not held to the program's warnings.
  set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "-w")
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

set(KORRIDAN_TEST_TIMEOUT 60)

# Support that forks or reads /proc has no place here.
file(GLOB_RECURSE KORRIDAN_TEST_SUPPORT CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cc)
list(FILTER KORRIDAN_TEST_SUPPORT EXCLUDE REGEX "/support/run_program\\.cc$")
list(FILTER KORRIDAN_TEST_SUPPORT EXCLUDE REGEX "_posix\\.cc$")
add_library(korridan_test_support STATIC ${KORRIDAN_TEST_SUPPORT})
target_include_directories(korridan_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(korridan_test_support PUBLIC korridan_tools korridan_core GTest::gtest)

# The unit tests, less those that start processes, hold POSIX locks from
# another process or look at POSIX file modes and links.
# Relative, so that a checkout in a directory named like one of these
# folders keeps its tests.
file(GLOB_RECURSE KORRIDAN_UNIT_TESTS CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
list(FILTER KORRIDAN_UNIT_TESTS EXCLUDE REGEX "^(e2e|torture|windows)/")
list(FILTER KORRIDAN_UNIT_TESTS EXCLUDE REGEX "_posix_test\\.cc$")
set(KORRIDAN_POSIX_ONLY_TESTS
  # fork and waitpid: nodes as processes
  share/share_process_test.cc
  msgbase/save_concurrency_test.cc
  check/msgbase_repair_test.cc
  # symlink, mkfifo, POSIX modes and 3 GiB offsets of off_t: the Windows
  # listings and statuses have tests of their own in platform/
  platform/find_test.cc
  app/tic_walk_test.cc
  app/outbound_dirs_test.cc
)
foreach(test ${KORRIDAN_POSIX_ONLY_TESTS})
  list(REMOVE_ITEM KORRIDAN_UNIT_TESTS ${test})
endforeach()
add_executable(unit_tests ${KORRIDAN_UNIT_TESTS})
target_link_libraries(unit_tests PRIVATE korridan_test_support GTest::gtest_main)
target_compile_definitions(unit_tests PRIVATE KORRIDAN_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
# Single tests of files that run here otherwise, which need fork.
set(KORRIDAN_POSIX_ONLY_CASES
  ExitChainNested.StopInsideAStepGoesOnWithTheRestOfTheChain
  # Digests of saves whose stamps come from glibc's rand() sequence.
  SaveMessageTest.SavedBytesAreThoseEveryNodeWrites
  SaveImagesTest.FilesAfterTheSavesAreByteForByteThoseOfTheHost
  # A drive without a DRIVE line means itself on Windows.
  ConfigLinesTest.AnUnmappedDriveIsNamedOncePerRun
  # The terminal's locale; Windows follows the console's code page.
  ConsoleCharsetTest.ConvertsOnlyForAUtf8Terminal
  # The index's view of its file; Windows reads the file instead.
  MirrorCheckTest.AFileCutShortWhileOpenEndsTheRun
)
list(JOIN KORRIDAN_POSIX_ONLY_CASES ":" KORRIDAN_LEFT_OUT)
# Listed when ctest runs, not when the build ends: the build needs no Wine.
gtest_discover_tests(unit_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  TEST_FILTER "-${KORRIDAN_LEFT_OUT}"
  PROPERTIES TIMEOUT ${KORRIDAN_TEST_TIMEOUT})

# MinGW g++ 12 at -O3 takes copies inside std::string in some test bodies
# for overlapping ones (-Wrestrict); the programs' own code avoids the
# pattern, the tests keep the warning without failing on it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(unit_tests PRIVATE -Wno-error=restrict)
endif()

# Tests never touch the real user's settings, Documents or runtime folder:
# each run gets its own home below the build tree.
set(TESMARIN_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
file(MAKE_DIRECTORY ${TESMARIN_TEST_HOME}/config ${TESMARIN_TEST_HOME}/data
                    ${TESMARIN_TEST_HOME}/runtime ${TESMARIN_TEST_HOME}/Documents)
file(CHMOD ${TESMARIN_TEST_HOME}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(TESMARIN_TEST_ENV
    "QT_QPA_PLATFORM=offscreen"
    "HOME=${TESMARIN_TEST_HOME}"
    "XDG_CONFIG_HOME=${TESMARIN_TEST_HOME}/config"
    "XDG_DATA_HOME=${TESMARIN_TEST_HOME}/data"
    "XDG_CACHE_HOME=${TESMARIN_TEST_HOME}/cache"
    "XDG_RUNTIME_DIR=${TESMARIN_TEST_HOME}/runtime"
    "XDG_DOCUMENTS_DIR=${TESMARIN_TEST_HOME}/Documents"
    "TESMARIN_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
    "TESMARIN_BIN_DIR=${TESMARIN_BIN_DIR}")

# tesmarin_add_test(NAME SOURCES ... LIBS ... [NO_MAIN] [LABELS ...] [RESOURCE_LOCK name] [TIMEOUT seconds]
#                   [LAUNCHER command ...])
# One GoogleTest executable; its cases are registered with CTest one by one.
# NO_MAIN: the test brings its own main() (GUI tests create a QApplication).
# RESOURCE_LOCK: no two tests holding the same lock run at once.
# TIMEOUT: seconds each case may take (120 unless told).
# LAUNCHER: the program runs under this command (its cases and their listing),
# e.g. dbus-run-session -- for a session bus of its own.
function(tesmarin_add_test name)
    cmake_parse_arguments(T "NO_MAIN" "RESOURCE_LOCK;TIMEOUT" "SOURCES;LIBS;LABELS;LAUNCHER" ${ARGN})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${name} ${T_SOURCES})
    tesmarin_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${T_LIBS} tesmarin_test_buildpaths GTest::gtest GTest::gmock)
    if(NOT T_NO_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    if(T_LAUNCHER)
        # Read by gtest_discover_tests for the listing and every case.
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${T_LAUNCHER}")
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
        PROPERTIES TIMEOUT ${T_TIMEOUT})
    # gtest_discover_tests hands list-valued properties on one element at a
    # time (the environment would keep only its first entry), so they are set
    # by a script that CTest reads after the discovered tests.
    set(properties "ENVIRONMENT [==[${TESMARIN_TEST_ENV}]==] ENVIRONMENT_MODIFICATION [==[TESMARIN_EMULATE=unset:]==]")
    if(T_LABELS)
        string(APPEND properties " LABELS [==[${T_LABELS}]==]")
    endif()
    if(T_RESOURCE_LOCK)
        string(APPEND properties " RESOURCE_LOCK [==[${T_RESOURCE_LOCK}]==]")
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${script} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${properties})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# tesmarin_add_window_test(NAME SOURCES ... LIBS ... [LAUNCHER command ...] [RESOURCE_LOCK name])
# A test program of the program's windows: a QApplication main, the test
# support headers, and the skin and language files of the build tree, which
# the windows read from the build's program folder.
function(tesmarin_add_window_test name)
    cmake_parse_arguments(W "" "RESOURCE_LOCK" "SOURCES;LIBS;LAUNCHER" ${ARGN})
    tesmarin_add_test(${name}
        SOURCES ${PROJECT_SOURCE_DIR}/tests/support/gui/qtestmain.cpp ${W_SOURCES}
        LIBS ${W_LIBS} Qt6::Test
        LAUNCHER ${W_LAUNCHER}
        RESOURCE_LOCK ${W_RESOURCE_LOCK}
        NO_MAIN)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    add_dependencies(${name} tesmarin_skin)
    if(TARGET tesmarin_lang)
        add_dependencies(${name} tesmarin_lang)
    endif()
endfunction()

# tesmarin_add_fuzzer(NAME SOURCES ... LIBS ... CORPUS dir [SEEDS seeds-target])
# A libFuzzer target. CTest runs it for a few seconds as a smoke test
# (TESMARIN_FUZZ_SMOKE_SECONDS); `make fuzz` runs every target long. Both start
# from its seeds (CORPUS) and from its kept corpus, corpus/NAME beside the
# harness: the minimised inputs of earlier long runs, committed so that
# coverage grows from run to run and machine to machine (`scripts/fuzz
# --merge` adds what a run found).
set(TESMARIN_FUZZ_SMOKE_SECONDS 5 CACHE STRING "Seconds each fuzz target runs as a test")
set(TESMARIN_FUZZ_LIST ${CMAKE_BINARY_DIR}/fuzz/targets)
file(WRITE ${TESMARIN_FUZZ_LIST} "")
function(tesmarin_add_fuzzer name)
    cmake_parse_arguments(F "" "CORPUS;SEEDS;DICT" "SOURCES;LIBS" ${ARGN})
    if(NOT F_CORPUS)
        message(FATAL_ERROR "The fuzz target ${name} has no seed corpus")
    endif()
    add_executable(${name} ${F_SOURCES})
    if(F_SEEDS)
        add_dependencies(${name} ${F_SEEDS}_corpus)
    endif()
    tesmarin_target_defaults(${name})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    if(NOT TARGET fuzzers)
        add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${name})
    set(kept ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
    # One line per target for `make fuzz`: the program, its kept corpus, its
    # seed folder and, if it has one, its dictionary (libFuzzer's -dict: the
    # words of its input format).
    set(dict_option)
    if(F_DICT)
        set(F_DICT ${CMAKE_CURRENT_SOURCE_DIR}/${F_DICT})
        set(dict_option -dict=${F_DICT})
    endif()
    file(APPEND ${TESMARIN_FUZZ_LIST} "${name} ${kept} ${F_CORPUS} ${F_DICT}\n")

    # libFuzzer adds what it finds to its first corpus folder: it works on a
    # copy made before each run, so the seeds (in the sources, or written by
    # the build) stay as they are.
    set(work_corpus ${CMAKE_CURRENT_BINARY_DIR}/corpus-${name})
    add_test(NAME fuzz.${name}.corpus COMMAND ${CMAKE_COMMAND} -E copy_directory ${F_CORPUS} ${work_corpus})
    set_tests_properties(fuzz.${name}.corpus PROPERTIES FIXTURES_SETUP ${name}_corpus LABELS fuzz)
    # Later folders are only read: the kept corpus stays as it is.
    set(read_only)
    if(EXISTS ${kept})
        set(read_only ${kept})
    endif()
    add_test(NAME fuzz.${name} COMMAND ${name} -max_total_time=${TESMARIN_FUZZ_SMOKE_SECONDS} ${dict_option}
                                       ${work_corpus} ${read_only})
    set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT "${TESMARIN_TEST_ENV}" TIMEOUT 120 LABELS fuzz
                                                 FIXTURES_REQUIRED ${name}_corpus)
endfunction()

# tesmarin_add_fuzz_seeds(NAME SOURCES ... LIBS ... FOLDER dir FILES file ...)
# A program that the build runs to write seed files (FILES, relative to
# FOLDER), for seeds that are easier to make with the code under test than
# to keep as binary files. The target NAME_corpus stands for the written seeds.
function(tesmarin_add_fuzz_seeds name)
    cmake_parse_arguments(S "" "FOLDER" "SOURCES;LIBS;FILES" ${ARGN})
    add_executable(${name} ${S_SOURCES})
    tesmarin_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${S_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    list(TRANSFORM S_FILES PREPEND ${S_FOLDER}/ OUTPUT_VARIABLE outputs)
    add_custom_command(OUTPUT ${outputs}
        COMMAND ${name} ${S_FOLDER}
        DEPENDS ${name}
        COMMENT "Writing the seeds of ${S_FOLDER}")
    add_custom_target(${name}_corpus ALL DEPENDS ${outputs})
endfunction()

# tesmarin_add_benchmark(NAME SOURCES ... LIBS ...)
# Google Benchmark programs; they are never tests. The default build leaves
# them out: the `bench` target builds them all, and `make bench` runs them.
function(tesmarin_add_benchmark name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    find_package(benchmark REQUIRED)
    add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
    if(NOT TARGET bench)
        add_custom_target(bench)
    endif()
    add_dependencies(bench ${name})
    tesmarin_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${B_LIBS} tesmarin_test_buildpaths benchmark::benchmark)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

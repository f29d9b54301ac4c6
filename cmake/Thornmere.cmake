# Shared build rules: every source folder is one static library, every test
# folder one test executable (each tests/<folder>/<name>_test.cpp compiled on its own).

find_package(Threads REQUIRED)

# Compiler cache. Paths under the source folder are hashed relative to the build
# folder and the build folder's own path is not hashed, so a clone in another folder
# reuses the objects compiled by any other clone of the same sources. A precompiled
# header is hashed through the checksum file beside it (CCACHE_PCH_EXTSUM), as the
# header itself differs from clone to clone. A plain `ccache` launcher given on the
# command line gets the same settings.
option(THORNMERE_CCACHE "Compile through ccache when it is installed" ON)
set(THORNMERE_CCACHE_SIZE "20G" CACHE STRING "Largest size of the compiler cache")
if(THORNMERE_CCACHE)
  find_program(THORNMERE_CCACHE_PROGRAM ccache)
  foreach(lang C CXX)
    set(given "${CMAKE_${lang}_COMPILER_LAUNCHER}")
    if(given STREQUAL "" OR given MATCHES "(^|/)ccache$")
      if(THORNMERE_CCACHE_PROGRAM)
        set(CMAKE_${lang}_COMPILER_LAUNCHER env
          CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
          CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
          CCACHE_PCH_EXTSUM=1
          CCACHE_MAXSIZE=${THORNMERE_CCACHE_SIZE} ${THORNMERE_CCACHE_PROGRAM})
      endif()
    endif()
  endforeach()
endif()

# A faster linker when one is installed: test programs are large static links.
find_program(THORNMERE_LLD ld.lld)

add_library(thornmere_options INTERFACE)
target_include_directories(thornmere_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(thornmere_options INTERFACE THORNMERE_VERSION="${PROJECT_VERSION}")
target_compile_options(thornmere_options INTERFACE -Wall -Wextra)
if(THORNMERE_LLD)
  target_link_options(thornmere_options INTERFACE -fuse-ld=lld)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports impossible overlaps inside std::string at -O3 (a known false positive).
  target_compile_options(thornmere_options INTERFACE -Wno-restrict)
  # At -O3 (Release: the benchmarks) it also takes a shared string buffer freed by one
  # handle for the buffer of another; the sanitizer build checks real use after free.
  target_compile_options(thornmere_options INTERFACE $<$<CONFIG:Release>:-Wno-use-after-free>)
endif()
target_compile_options(thornmere_options INTERFACE -Werror)
# RelWithDebInfo (the default build: `make run` and the tests) keeps line tables, which
# backtraces, profilers and sanitizer reports need, but not the full debug information:
# g++ spends about a fifth of the build writing it. A Debug build has it all.
target_compile_options(thornmere_options INTERFACE $<$<CONFIG:RelWithDebInfo>:-g1>)
if(THORNMERE_GC_STRESS)
  target_compile_definitions(thornmere_options INTERFACE THORNMERE_GC_STRESS=1)
endif()
if(THORNMERE_SANITIZE)
  target_compile_options(thornmere_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(thornmere_options INTERFACE -fsanitize=address,undefined)
endif()
if(THORNMERE_FUZZ)
  # Crash reports need file:line only, so line tables are all the debug information kept.
  # -O1 is the sanitizers' usual level: it keeps reports exact and compiles in half the
  # time of -O2 (this build compiles everything the tests use as well).
  target_compile_options(thornmere_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1 -O1)
  target_link_options(thornmere_options INTERFACE -fsanitize=address,undefined)
endif()

# Library sources compile a few to a translation unit (THORNMERE_UNITY_SIZE at most),
# as the test files do: the standard and engine headers they share are parsed, and
# their inline functions compiled, once per unit instead of once per file, which makes a
# library of several files build about three times as fast. Each unit includes its files
# by their path under the source folder, so the unit is the same in every clone and the
# compiler cache reuses it. The files of one library then share a unit: their file-local
# helpers need names of their own (tools/check-unity-names checks it). Off: one object
# per file.
option(THORNMERE_UNITY "Compile a library's files a few to a translation unit" ON)
set(THORNMERE_UNITY_SIZE 8 CACHE STRING "Most library files in one translation unit")

# _thornmere_unit_files(<prefix> <size> <out-var> files...): writes the translation
# units of files, at most size to a unit and as even as that allows, as
# <prefix>_unit<N>.cpp in the calling folder's build folder, and sets out-var to them.
# A unit includes its files by their path under the source folder, so it is the same
# in every clone and the compiler cache reuses it.
function(_thornmere_unit_files prefix size out)
  set(files ${ARGN})
  list(LENGTH files count)
  math(EXPR unit_count "(${count} + ${size} - 1) / ${size}")
  math(EXPR per "(${count} + ${unit_count} - 1) / ${unit_count}")
  set(units)
  set(index 0)
  set(text "")
  foreach(f ${files})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
    string(APPEND text "#include \"${rel}\"\n")
    math(EXPR index "${index} + 1")
    math(EXPR rest "${index} % ${per}")
    if(rest EQUAL 0 OR index EQUAL count)
      list(LENGTH units n)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/${prefix}_unit${n}.cpp)
      # Written only when it changes, so that a new configure step rebuilds nothing.
      file(CONFIGURE OUTPUT ${unit} CONTENT "${text}" @ONLY)
      list(APPEND units ${unit})
      set(text "")
    endif()
  endforeach()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# thornmere_library(<target> [NO_UNITY] [DEPS targets...] [PUBLIC_LIBS libs...] [ALONE files...])
# Globs the *.cpp files of the calling folder (not its sub-folders). ALONE names files
# compiled on their own, outside the units (a file with compile options of its own);
# NO_UNITY compiles every file on its own (a folder whose files still repeat each
# other's file-local helpers).
function(thornmere_library name)
  cmake_parse_arguments(A "NO_UNITY" "" "DEPS;PUBLIC_LIBS;INCLUDES;ALONE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    set(grouped ${srcs})
    foreach(f ${A_ALONE})
      list(REMOVE_ITEM grouped ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
    set(units)
    list(LENGTH grouped count)
    if(THORNMERE_UNITY AND NOT A_NO_UNITY AND count GREATER 1)
      _thornmere_unit_files(${name} ${THORNMERE_UNITY_SIZE} units ${grouped})
      # The grouped files stay listed (for editors and dependencies), compiled through
      # their unit only.
      set_source_files_properties(${grouped} PROPERTIES HEADER_FILE_ONLY ON)
    endif()
    add_library(${name} STATIC ${units} ${srcs})
    target_link_libraries(${name} PUBLIC thornmere_options ${A_DEPS} ${A_PUBLIC_LIBS})
    if(units AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # g++ takes an included source file for a header and warns that a class of it
      # holds a type of the file's anonymous namespace; in a unit that is intended.
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
    if(A_INCLUDES)
      target_include_directories(${name} PUBLIC ${A_INCLUDES})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE thornmere_options ${A_DEPS} ${A_PUBLIC_LIBS})
  endif()
endfunction()

# thornmere_tool(<name> [DEPS targets...]): an executable from the calling
# folder's *.cpp files, landing in bin/.
function(thornmere_tool name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE thornmere_options ${A_DEPS})
endfunction()

# Settings of test sources. No absolute path of the sources is defined for them: a
# file that spelled it out would compile to a different object in every clone, and
# the compiler cache could never reuse it. Tests find their data through
# thornmere_test::SourceDir() (tests/support/source_dir.h), which only test_main.cpp
# compiles in.
add_library(thornmere_test_options INTERFACE)
# Test sources are compiled lighter than the code they test: line tables only (file:line
# in backtraces and sanitizer reports) and at most -O1. Together this halves their compile
# time (GoogleTest code is slow to optimise) and shrinks their objects fourfold; the
# libraries under test keep the build type's flags.
option(THORNMERE_TEST_FULL_FLAGS "Compile test sources with the build type's full flags" OFF)
if(NOT THORNMERE_TEST_FULL_FLAGS)
  if(THORNMERE_FUZZ)
    # In the sanitizer build clang spends most of a test file's time optimising it.
    # Test sources keep the sanitizers but not the fuzzers' coverage counters: no
    # fuzzer runs test code, and the counters cost a quarter of a test unit's compile.
    target_compile_options(thornmere_test_options INTERFACE -g1 -O0 -fno-sanitize=fuzzer-no-link)
  else()
    target_compile_options(thornmere_test_options INTERFACE
      $<$<CONFIG:Debug,RelWithDebInfo>:-g1> $<$<CONFIG:RelWithDebInfo,Release>:-O1>)
  endif()
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # With the standard headers taken from the precompiled header, g++ 12 inlines
  # std::string differently at -O1 and reports out-of-bounds copies inside it (false
  # positives; the sanitizer build checks the real copies at run time).
  target_compile_options(thornmere_test_options INTERFACE -Wno-array-bounds -Wno-stringop-overflow)
endif()

# Test files compile a few to a translation unit (THORNMERE_TEST_UNITY_SIZE at most):
# the headers they share, the engine's and the standard library's, are read once per
# unit instead of once per file, and so are the instances of GoogleTest's templates they
# all use: the test objects compile in about a third of the time.
# The files of a folder then share a unit as they share a program: their helpers need
# names of their own (see the README). Off: one object per file.
option(THORNMERE_TEST_UNITY "Compile a test folder's files a few to a translation unit" ON)
set(THORNMERE_TEST_UNITY_SIZE 8 CACHE STRING "Most test files in one translation unit")

# thornmere_tests(<library> [TIMEOUT seconds] [EXTRA_LIBS libs...])
# All *_test.cpp files of the calling folder link into one test program,
# bin/tests/<folder>_tests, named after the folder under tests/ ("engine/" dropped,
# "/" and "-" made "_": tests/engine/core -> core_tests, tests/engine/sys/posix ->
# sys_posix_tests, tests/tools/window-demo -> tools_window_demo_tests). Every test in
# it is registered with CTest as Suite.Test and runs from the folder's build directory,
# stopped after TIMEOUT seconds (900 unless the folder says otherwise).
# Each file is also its own object library, <library without th_>_<file name>
# (tests/engine/lua/diff_test.cpp -> lua_diff_test), so that a folder can give one
# file extra settings or make it wait for a tool it runs:
#   add_dependencies(lua_diff_test thornmere-lua)
# A test that runs a built tool must say so that way: the sanitizer build compiles
# only the test programs and what they depend on.
# tests/support/test_main.cpp is their main(): it sets SDL_VIDEODRIVER=offscreen,
# SDL_AUDIODRIVER=dummy and THORNMERE_BIN_DIR unless the environment has them.
function(thornmere_tests lib)
  cmake_parse_arguments(A "" "TIMEOUT" "EXTRA_LIBS" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 900)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  string(REGEX REPLACE "^th_" "" short ${lib})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^engine/" "" folder ${folder})
  string(REGEX REPLACE "[/-]" "_" folder ${folder})
  set(exe ${folder}_tests)
  if(NOT TARGET ${exe})
    add_executable(${exe})
    target_link_libraries(${exe} PRIVATE thornmere_test_main)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)
    set(labels)
    if(exe IN_LIST THORNMERE_ORDINARY_RUN_PROGRAMS)
      set(labels LABELS ordinary-run)
      add_dependencies(thornmere_ordinary_run_tests ${exe})
    endif()
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${A_TIMEOUT} ${labels})
    if(TARGET thornmere_test_programs)
      add_dependencies(thornmere_test_programs ${exe})
    endif()
  endif()
  set(parts)
  if(THORNMERE_TEST_UNITY)
    # The folder's files compile a few to a translation unit: each unit includes its
    # files by their path under the source folder, so the unit is the same in every
    # clone and the compiler cache reuses it. Each file still has its target, for the
    # dependencies above.
    foreach(t ${tests})
      get_filename_component(stem ${t} NAME_WE)
      set(part ${short}_${stem})
      add_custom_target(${part})
      list(APPEND parts ${part})
    endforeach()
    _thornmere_unit_files(${exe} ${THORNMERE_TEST_UNITY_SIZE} unit_sources ${tests})
    add_library(${exe}_units OBJECT ${unit_sources})
    set_source_files_properties(${tests} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${exe}_units PRIVATE ${tests})
    target_link_libraries(${exe}_units PUBLIC ${lib} ${A_EXTRA_LIBS} thornmere_options
      thornmere_test_options GTest::gtest GTest::gmock Threads::Threads)
    target_link_libraries(${exe} PRIVATE ${exe}_units)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # g++ takes an included test file for a header and warns that its fixtures in an
      # anonymous namespace are bases of the test classes; in a unit that is intended.
      target_compile_options(${exe}_units PRIVATE -Wno-subobject-linkage)
    endif()
    if(TARGET thornmere_test_pch)
      target_precompile_headers(${exe}_units REUSE_FROM thornmere_test_pch)
    endif()
  else()
    foreach(t ${tests})
      get_filename_component(stem ${t} NAME_WE)
      set(part ${short}_${stem})
      add_library(${part} OBJECT ${t})
      target_link_libraries(${part} PUBLIC ${lib} ${A_EXTRA_LIBS} thornmere_options
        thornmere_test_options GTest::gtest GTest::gmock Threads::Threads)
      target_link_libraries(${exe} PRIVATE ${part})
      if(TARGET thornmere_test_pch)
        target_precompile_headers(${part} REUSE_FROM thornmere_test_pch)
      endif()
      list(APPEND parts ${part})
    endforeach()
  endif()
  # Once the folder's CMakeLists.txt is read, what its files were made to depend on
  # (tools, plug-in libraries) becomes a dependency of the program itself.
  # (A deferred call reads its arguments when it runs, so they are spelled out here.)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _thornmere_test_program_deps ${exe} ${parts})")
endfunction()

function(_thornmere_test_program_deps exe)
  foreach(part ${ARGN})
    # A path of this clone in a test file's definitions would keep its object out
    # of the compiler cache for every other clone: tests ask SourceDir()/BuildDir().
    get_target_property(defs ${part} COMPILE_DEFINITIONS)
    if(defs)
      foreach(dir ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
        string(FIND "${defs}" "${dir}" at)
        if(NOT at EQUAL -1)
          message(FATAL_ERROR "${part}: a compile definition holds ${dir}; read it at run time "
                              "through thornmere_test::SourceDir() or BuildDir() (tests/support/source_dir.h)")
        endif()
      endforeach()
    endif()
    get_target_property(deps ${part} MANUALLY_ADDED_DEPENDENCIES)
    if(deps)
      add_dependencies(${exe} ${deps})
    endif()
  endforeach()
endfunction()

# thornmere_fuzzer(<name> DEPS targets...): fuzz/<name>_fuzz.cpp as a libFuzzer binary.
function(thornmere_fuzzer name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  if(NOT THORNMERE_FUZZ)
    # Builds without libFuzzer still compile every target's source, so that a
    # changed interface breaks the ordinary build rather than the fuzz run.
    add_library(${name}_fuzz_compiles OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/${name}_fuzz.cpp)
    target_link_libraries(${name}_fuzz_compiles PRIVATE thornmere_options ${A_DEPS})
    return()
  endif()
  add_executable(${name}_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/${name}_fuzz.cpp)
  target_link_libraries(${name}_fuzz PRIVATE thornmere_options ${A_DEPS})
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/fuzz)
  # `thornmere_fuzzers` builds every fuzz target and only the libraries they use.
  if(NOT TARGET thornmere_fuzzers)
    add_custom_target(thornmere_fuzzers)
  endif()
  add_dependencies(thornmere_fuzzers ${name}_fuzz)
endfunction()

# thornmere_embed_script(<target> <script.lua> <symbol> [KEEP_DEBUG])
# Compiles a script library of the engine with `thornmere-lua -c -s` (with
# KEEP_DEBUG: `-c` alone, line information kept) at build
# time and adds its chunk to the target as `const unsigned char <symbol>[]`
# and `const std::size_t <symbol>Size`. The compiler runs in the calling
# folder and is given the script's relative name, so a chunk with line
# information names "scripts/<name>.lua", never the checkout's path. Fuzzing
# builds without tests have no tools, so they embed the source text, which the
# runtime loads the same way.
function(thornmere_embed_script target script symbol)
  cmake_parse_arguments(A "KEEP_DEBUG" "" "" ${ARGN})
  set(strip -s)
  if(A_KEEP_DEBUG)
    set(strip)
  endif()
  get_filename_component(stem ${script} NAME_WE)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${script})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${stem}_embedded.cpp)
  set(deps ${source} ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake)
  if(THORNMERE_FUZZ AND NOT THORNMERE_TESTS)
    set(input ${source})
    set(steps)
  else()
    set(input ${CMAKE_CURRENT_BINARY_DIR}/${stem}.luac)
    set(steps COMMAND thornmere-lua ${strip} -c ${input} ${script})
    list(APPEND deps thornmere-lua)
  endif()
  add_custom_command(OUTPUT ${generated}
    ${steps}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${generated} -DSYMBOL=${symbol}
      -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFile.cmake
    DEPENDS ${deps}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "Embedding ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${generated})
endfunction()

# Shared build rules: every source folder is one static library, every
# tests/<folder>/<name>_test.cpp one test executable.

find_package(Threads REQUIRED)

add_library(thornmere_options INTERFACE)
target_include_directories(thornmere_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(thornmere_options INTERFACE
  THORNMERE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  THORNMERE_VERSION="${PROJECT_VERSION}")
target_compile_options(thornmere_options INTERFACE -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # g++ 12 reports impossible overlaps inside std::string at -O3 (a known false positive).
  target_compile_options(thornmere_options INTERFACE -Wno-restrict)
endif()
if(NOT THORNMERE_FUZZ)
  target_compile_options(thornmere_options INTERFACE -Werror)
endif()
if(THORNMERE_GC_STRESS)
  target_compile_definitions(thornmere_options INTERFACE THORNMERE_GC_STRESS=1)
endif()
if(THORNMERE_SANITIZE)
  target_compile_options(thornmere_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(thornmere_options INTERFACE -fsanitize=address,undefined)
endif()
if(THORNMERE_FUZZ)
  target_compile_options(thornmere_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(thornmere_options INTERFACE -fsanitize=address,undefined)
endif()

# thornmere_library(<target> [DEPS targets...] [PUBLIC_LIBS libs...])
# Globs the *.cpp files of the calling folder (not its sub-folders).
function(thornmere_library name)
  cmake_parse_arguments(A "" "" "DEPS;PUBLIC_LIBS;INCLUDES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC thornmere_options ${A_DEPS} ${A_PUBLIC_LIBS})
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

# thornmere_tests(<library> [EXTRA_LIBS libs...])
# One executable per *_test.cpp of the calling folder, registered with CTest.
# tests/support/test_main.cpp is their main(): it sets SDL_VIDEODRIVER=offscreen,
# SDL_AUDIODRIVER=dummy and THORNMERE_BIN_DIR unless the environment has them.
function(thornmere_tests lib)
  cmake_parse_arguments(A "" "" "EXTRA_LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  string(REGEX REPLACE "^th_" "" short ${lib})
  foreach(t ${tests})
    get_filename_component(stem ${t} NAME_WE)
    set(exe ${short}_${stem})
    add_executable(${exe} ${t})
    target_link_libraries(${exe} PRIVATE ${lib} ${A_EXTRA_LIBS} thornmere_options
      thornmere_test_main GTest::gtest GTest::gmock Threads::Threads)
    set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/tests)
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endforeach()
endfunction()

# thornmere_fuzzer(<name> DEPS targets...): fuzz/<name>_fuzz.cpp as a libFuzzer binary.
function(thornmere_fuzzer name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_executable(${name}_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/${name}_fuzz.cpp)
  target_link_libraries(${name}_fuzz PRIVATE thornmere_options ${A_DEPS})
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/fuzz)
endfunction()

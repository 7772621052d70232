# Targets that carry the system's own texts (status texts, SQL, panel and log
# lines) store their narrow literals as GBK; the sources stay UTF-8.
# clang knows no GBK execution charset: its fuzz builds keep the texts UTF-8,
# which takes the same code paths.
function(vek_gbk_texts target)
  if(VEK_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  target_compile_options(${target} PRIVATE -finput-charset=UTF-8 -fexec-charset=GBK)
endfunction()

# A GoogleTest executable registered with CTest, one CTest case per test.
# Usage: vek_test(name SOURCES a.cpp b.cpp LIBS x y [GBK] [TIMEOUT s])
function(vek_test name)
  cmake_parse_arguments(T "GBK" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  if(T_GBK)
    vek_gbk_texts(${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()

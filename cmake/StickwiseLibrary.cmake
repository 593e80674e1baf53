# stickwise_library(name folder deps...)
# Builds every .cpp below folder (main.cpp excepted) into a static library.
# A folder without sources yet becomes an interface library, so the tree
# configures while subsystems are being filled in.
function(stickwise_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    if(ARGN)
      target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    if(ARGN)
      target_link_libraries(${name} INTERFACE ${ARGN})
    endif()
  endif()
endfunction()

# stickwise_test(name folder deps...)
# One GoogleTest executable per test folder; skipped while the folder is empty.
function(stickwise_test name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources}
    ${CMAKE_SOURCE_DIR}/tests/support/test_environment.cpp
    ${CMAKE_SOURCE_DIR}/tests/support/alloc_counter.cpp)
  target_compile_definitions(${name} PRIVATE
    STICKWISE_TEST_ARTIFACTS="${CMAKE_BINARY_DIR}/artifacts")
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60)
endfunction()

# tarnel_add_tests(<libraries...>): one test program per *_test.cpp of the
# calling folder, linked with the given libraries, GoogleTest and the shared
# test support. Parameterised cases are listed by the names their
# instantiation gives (tests/support/CaseNames.h), never by their values.
function(tarnel_add_tests)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(name ${t} NAME_WE)
    get_filename_component(room ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(target ${room}_${name})
    add_executable(${target} ${t})
    target_link_libraries(${target} PRIVATE ${ARGN} GTest::gmock GTest::gtest_main Threads::Threads)
    if(TARGET tarnel_test_support)
      target_link_libraries(${target} PRIVATE tarnel_test_support)
    endif()
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      # Two properties: a list in one property would be split into property names.
      PROPERTIES ENVIRONMENT "TARNEL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
                 ENVIRONMENT_MODIFICATION "TARNEL_BIN_DIR=set:${CMAKE_BINARY_DIR}/bin")
  endforeach()
endfunction()

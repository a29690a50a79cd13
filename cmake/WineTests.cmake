# Tests run under Wine; one persistent wineserver serves them all.
set(AVIRP_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${CMAKE_CURRENT_LIST_DIR}/wineserver.sh.in ${CMAKE_BINARY_DIR}/wineserver.sh
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(CMAKE_CROSSCOMPILING)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()

enable_testing()
add_test(NAME wineserver.start COMMAND ${CMAKE_BINARY_DIR}/wineserver.sh start)
add_test(NAME wineserver.stop COMMAND ${CMAKE_BINARY_DIR}/wineserver.sh stop)
set_tests_properties(wineserver.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
set_tests_properties(wineserver.stop PROPERTIES FIXTURES_CLEANUP wine)

# Registers a Windows test program; it runs under Wine inside the fixture.
function(avirp_wine_test name)
    add_test(NAME ${name} COMMAND ${ARGN})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine
        ENVIRONMENT "WINEPREFIX=${AVIRP_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endfunction()

# A GoogleTest program, registered as one CTest test.
function(avirp_gtest name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} gtest_main gtest)
    avirp_wine_test(${name} ${name} --gtest_color=no)
endfunction()

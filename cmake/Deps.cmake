# Sources fetched by scripts/setup.sh; nothing of them is in the repository.
set(AVIRP_TINYXML_DIR "${AVIRP_DEPS_DIR}/tinyxml")
if(NOT EXISTS "${AVIRP_TINYXML_DIR}/tinyxml.h")
    message(FATAL_ERROR "TinyXML source not found in ${AVIRP_TINYXML_DIR}: run scripts/setup.sh")
endif()
file(STRINGS "${AVIRP_TINYXML_DIR}/tinyxml.h" AVIRP_TINYXML_BOUNDED REGEX "SetParseBounds")
if(NOT AVIRP_TINYXML_BOUNDED)
    message(FATAL_ERROR "TinyXML in ${AVIRP_TINYXML_DIR} lacks cmake/tinyxml-bounds.patch: run scripts/setup.sh")
endif()
# The same objects Debian's own static library holds (its headers force STL mode).
add_library(tinyxml STATIC
    ${AVIRP_TINYXML_DIR}/tinyxml.cpp
    ${AVIRP_TINYXML_DIR}/tinyxmlparser.cpp
    ${AVIRP_TINYXML_DIR}/tinyxmlerror.cpp)
target_compile_definitions(tinyxml PUBLIC TIXML_USE_STL)
if(NOT MSVC)
    target_compile_options(tinyxml PRIVATE -w)
endif()
target_include_directories(tinyxml SYSTEM PUBLIC ${AVIRP_TINYXML_DIR})

# A release builds no tests.
if(AVIRP_RELEASE)
    return()
endif()
set(AVIRP_GTEST_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${AVIRP_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The one version is the project's (CMakeLists.txt, project()): the version
# resources, rulehost --version and the package name all take it from here.

# Gives a module or program a version resource with that version.
# usage: avirp_version_resource(TARGET FILENAME DESCRIPTION VFT_DLL|VFT_APP)
function(avirp_version_resource target filename description filetype)
    set(AVIRP_RC_NAME ${target})
    set(AVIRP_RC_FILENAME ${filename})
    set(AVIRP_RC_DESCRIPTION ${description})
    set(AVIRP_RC_FILETYPE ${filetype})
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()

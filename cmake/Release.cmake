# The release: the module and rulehost with their PDBs, and the package's
# tree for cmake --install. scripts/package.sh builds it and zips the tree.
if(NOT MINGW)
    message(FATAL_ERROR "AVIRP_RELEASE needs the mingw-w64 build (GNU ld writes the PDBs)")
endif()

set(AVIRP_PACKAGE_NAME "AVIgnoreRulePolicy-${PROJECT_VERSION}-win32")

# A shipped image: no DWARF or symbol table, a PDB beside it that its debug
# directory names by file name only (the build folder stays out of the
# image), and the PDB's own time stamp set to SOURCE_DATE_EPOCH (GNU ld
# writes the time of the link there; debuggers match by GUID and age).
function(avirp_release_image target)
    target_link_options(${target} PRIVATE -s -Wl,--build-id -Wl,--pdb=${target}.pdb)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/pdb-stamp.sh $<TARGET_FILE_DIR:${target}>/${target}.pdb
        VERBATIM)
    install(TARGETS ${target} RUNTIME DESTINATION .)
    install(FILES $<TARGET_FILE_DIR:${target}>/${target}.pdb DESTINATION .)
endfunction()

# The rest of the package, and SHA256SUMS over everything in it. Called
# after every image has its install rules, so that the sums come last.
function(avirp_release_layout)
    install(FILES ${PROJECT_SOURCE_DIR}/examples/policy-1.xml ${PROJECT_SOURCE_DIR}/examples/policy-2.xml
            DESTINATION examples)
    install(FILES ${PROJECT_SOURCE_DIR}/package/INSTALL.txt DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/LOG-CATALOG.md DESTINATION .)
    # One JSON Schema per rulehost command, for scripts that read its --json.
    file(GLOB schemas ${PROJECT_SOURCE_DIR}/package/schemas/*.schema.json)
    install(FILES ${schemas} DESTINATION schemas)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE RENAME LICENSE.txt DESTINATION .)
    install(FILES ${AVIRP_DEPS_DIR}/tinyxml/debian/copyright RENAME TinyXML-LICENSE.txt DESTINATION .)
    install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/Sha256Sums.cmake)
endfunction()

# For scripts/package.sh: the package's name, from the one version.
file(WRITE ${CMAKE_BINARY_DIR}/package-name.txt "${AVIRP_PACKAGE_NAME}\n")

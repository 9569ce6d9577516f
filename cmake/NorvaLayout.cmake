# The layout of the program's files below a prefix. The build tree has the same layout as an
# installation (bin/, lib/norva/, share/norva/), so the program finds its files the same way in
# both: from its own folder, at run time.
set(NORVA_INSTALL_BINDIR bin)
set(NORVA_INSTALL_LIBDIR lib/norva)      # the module, the suite's libraries; formatos/ inside
set(NORVA_INSTALL_DATADIR share/norva)   # help/, manual/
set(NORVA_INSTALL_SHAREDIR share)        # icons/, applications/, metainfo/, man/, doc/

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${NORVA_INSTALL_BINDIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${NORVA_INSTALL_LIBDIR})
set(NORVA_BUILD_LIBDIR ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(NORVA_BUILD_DATADIR ${CMAKE_BINARY_DIR}/${NORVA_INSTALL_DATADIR})
set(NORVA_BUILD_SHAREDIR ${CMAKE_BINARY_DIR}/${NORVA_INSTALL_SHAREDIR})

# Libraries find the libraries they link through RUNPATH: in the build tree its library folder,
# once installed their own folder ($ORIGIN); the program and the formats set theirs (see
# norva_runpath below).
set(CMAKE_BUILD_RPATH ${NORVA_BUILD_LIBDIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN")
add_link_options(-Wl,--enable-new-dtags)

# norva_runpath(TARGET FOLDER): the installed RUNPATH of a target installed in FOLDER (below the
# prefix), pointing at the library folder relative to it.
function(norva_runpath target folder)
    file(RELATIVE_PATH to_libraries /prefix/${folder} /prefix/${NORVA_INSTALL_LIBDIR})
    string(REGEX REPLACE "/$" "" to_libraries "${to_libraries}")
    if(to_libraries STREQUAL "")
        set(runpath "$ORIGIN")
    else()
        set(runpath "$ORIGIN/${to_libraries}")
    endif()
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${runpath}")
endfunction()

# The folders, relative to the prefix, that the program resolves from its own folder.
file(RELATIVE_PATH NORVA_BIN_TO_PREFIX /prefix/${NORVA_INSTALL_BINDIR} /prefix)
set(NORVA_LAYOUT_DEFINITIONS
    NORVA_BIN_TO_PREFIX="${NORVA_BIN_TO_PREFIX}"
    NORVA_LIBRARY_DIR="${NORVA_INSTALL_LIBDIR}"
    NORVA_DATA_DIR="${NORVA_INSTALL_DATADIR}"
    NORVA_SHARE_DIR="${NORVA_INSTALL_SHAREDIR}")

# Installation and the Debian package. Everything installs below the prefix in the layout of
# NorvaLayout.cmake; the build tree gets the same data files (help pages, icons), so the program
# runs alike from both.
#
#   cmake --install BUILD --prefix DIR     installs to any prefix
#   scripts/package.sh                     builds norva_VERSION_amd64.deb (CPack)
#
# The user manual is built elsewhere (docs/manual); whatever its build leaves in
# NORVA_MANUAL_DIR (HTML with its pictures, and the PDF) is installed to share/norva/manual,
# where the program looks for it (norva::layout::manualFolder()). Without that folder the
# package ships no manual.
set(NORVA_MANUAL_DIR ${CMAKE_SOURCE_DIR}/build/manual CACHE PATH
    "The built user manual, installed to share/norva/manual when present")
set(NORVA_MAINTAINER "NORVA <norva@example.com>" CACHE STRING
    "The package's maintainer, name and address")
set(NORVA_PACKAGE_RELEASE 1 CACHE STRING "The Debian revision of the package")
set(NORVA_DEBIAN_VERSION ${PROJECT_VERSION}-${NORVA_PACKAGE_RELEASE})
set(NORVA_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

# Dates of the changelog, the man page and the AppStream release: the build's, or
# SOURCE_DATE_EPOCH's (scripts/package.sh sets it to the last commit's) for a repeatable package.
string(TIMESTAMP NORVA_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP NORVA_MAN_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP NORVA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP NORVA_COPYRIGHT_YEAR "%Y" UTC)

# The window help pages, copied into the build tree's data folder.
file(GLOB NORVA_HELP_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/help/*.md)
list(FILTER NORVA_HELP_PAGES EXCLUDE REGEX "/README\\.md$")
set(help_outputs)
foreach(page ${NORVA_HELP_PAGES})
    get_filename_component(name ${page} NAME)
    add_custom_command(OUTPUT ${NORVA_BUILD_DATADIR}/help/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${page} ${NORVA_BUILD_DATADIR}/help/${name}
        DEPENDS ${page} VERBATIM)
    list(APPEND help_outputs ${NORVA_BUILD_DATADIR}/help/${name})
endforeach()
add_custom_target(norva_help ALL DEPENDS ${help_outputs})

# The icon: the SVG as drawn, and PNGs rendered from it (rsvg-convert, Debian's librsvg2-bin).
set(NORVA_ICON_SIZES 16 24 32 48 64 128 256)
set(NORVA_BUILD_ICONS ${NORVA_BUILD_SHAREDIR}/icons/hicolor)
find_program(NORVA_RSVG_CONVERT rsvg-convert)
option(NORVA_REQUIRE_ICONS "Fail when the PNG icons cannot be rendered" OFF)
set(icon_outputs ${NORVA_BUILD_ICONS}/scalable/apps/norva.svg)
add_custom_command(OUTPUT ${NORVA_BUILD_ICONS}/scalable/apps/norva.svg
    COMMAND ${CMAKE_COMMAND} -E copy ${NORVA_PACKAGING}/norva.svg
        ${NORVA_BUILD_ICONS}/scalable/apps/norva.svg
    DEPENDS ${NORVA_PACKAGING}/norva.svg VERBATIM)
if(NORVA_RSVG_CONVERT)
    foreach(size ${NORVA_ICON_SIZES})
        set(png ${NORVA_BUILD_ICONS}/${size}x${size}/apps/norva.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${NORVA_BUILD_ICONS}/${size}x${size}/apps
            COMMAND ${NORVA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png}
                ${NORVA_PACKAGING}/norva.svg
            DEPENDS ${NORVA_PACKAGING}/norva.svg VERBATIM)
        list(APPEND icon_outputs ${png})
    endforeach()
elseif(NORVA_REQUIRE_ICONS)
    message(FATAL_ERROR "rsvg-convert (Debian package librsvg2-bin) renders the PNG icons")
else()
    message(STATUS "rsvg-convert not found: the PNG icons are not rendered")
endif()
add_custom_target(norva_icons ALL DEPENDS ${icon_outputs})

# The man page, the changelog, the copyright and the AppStream metadata with this version.
set(NORVA_GENERATED ${CMAKE_BINARY_DIR}/packaging)
configure_file(${NORVA_PACKAGING}/norva.1 ${NORVA_GENERATED}/norva.1 @ONLY)
configure_file(${NORVA_PACKAGING}/changelog ${NORVA_GENERATED}/changelog.Debian @ONLY)
configure_file(${NORVA_PACKAGING}/copyright ${NORVA_GENERATED}/copyright @ONLY)
configure_file(${NORVA_PACKAGING}/norva.metainfo.xml ${NORVA_GENERATED}/norva.metainfo.xml @ONLY)
find_program(NORVA_GZIP gzip REQUIRED)
foreach(pair "norva.1:norva.1.gz" "changelog.Debian:changelog.Debian.gz")
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 source)
    list(GET pair 1 compressed)
    # -n: no name or time stamp in the archive, so the same text gives the same bytes.
    add_custom_command(OUTPUT ${NORVA_GENERATED}/${compressed}
        COMMAND ${NORVA_GZIP} -9nc ${NORVA_GENERATED}/${source} > ${NORVA_GENERATED}/${compressed}
        DEPENDS ${NORVA_GENERATED}/${source})
    list(APPEND compressed_outputs ${NORVA_GENERATED}/${compressed})
endforeach()
add_custom_target(norva_package_files ALL DEPENDS ${compressed_outputs})

# Installation. Files are root's and written by nobody else once packaged (the format folder's
# rule), whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(norva_data_permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(norva_code_permissions ${norva_data_permissions} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
install(TARGETS norva RUNTIME DESTINATION ${NORVA_INSTALL_BINDIR}
    PERMISSIONS ${norva_code_permissions})
install(TARGETS norva_core norva_ui vandu55 pelmo55 ruska norva_lookup
        jolda1 moske2 westo5 joldac ganto jolda0 moske1 ruskafi norva_module
    LIBRARY DESTINATION ${NORVA_INSTALL_LIBDIR} PERMISSIONS ${norva_data_permissions})
install(TARGETS OCPSTD LIBRARY DESTINATION ${NORVA_INSTALL_LIBDIR}/formatos
    PERMISSIONS ${norva_data_permissions})
install(FILES ${NORVA_HELP_PAGES} DESTINATION ${NORVA_INSTALL_DATADIR}/help
    PERMISSIONS ${norva_data_permissions})
install(CODE "
    if(EXISTS \"${NORVA_MANUAL_DIR}\")
        file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${NORVA_INSTALL_DATADIR}/manual\"
            TYPE DIRECTORY FILES \"${NORVA_MANUAL_DIR}/\"
            FILE_PERMISSIONS ${norva_data_permissions}
            DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
    else()
        message(STATUS \"No built manual in ${NORVA_MANUAL_DIR}: none installed\")
    endif()")
install(DIRECTORY ${NORVA_BUILD_ICONS} DESTINATION ${NORVA_INSTALL_SHAREDIR}/icons
    FILE_PERMISSIONS ${norva_data_permissions})
install(FILES ${NORVA_PACKAGING}/norva.desktop DESTINATION ${NORVA_INSTALL_SHAREDIR}/applications
    PERMISSIONS ${norva_data_permissions})
install(FILES ${NORVA_GENERATED}/norva.metainfo.xml
    DESTINATION ${NORVA_INSTALL_SHAREDIR}/metainfo PERMISSIONS ${norva_data_permissions})
install(FILES ${NORVA_GENERATED}/norva.1.gz DESTINATION ${NORVA_INSTALL_SHAREDIR}/man/man1
    PERMISSIONS ${norva_data_permissions})
install(FILES ${NORVA_GENERATED}/copyright ${NORVA_GENERATED}/changelog.Debian.gz
    DESTINATION ${NORVA_INSTALL_SHAREDIR}/doc/norva PERMISSIONS ${norva_data_permissions})

# The Debian package: norva_VERSION-REVISION_amd64.deb, its dependencies from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${NORVA_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "purchase orders, their printing and requisitions")
# The extended description, below the summary CPack puts first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "NORVA is the purchase-order module of a business suite: it turns
requisitions into purchase orders, keeps their lines and cost imputations,
prints them to paper, PDF, an export file, page images or e-mail, and
consults them by state until they are received. It works on SQLite or
PostgreSQL, with users, groups and rights per window and control.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${NORVA_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the private libraries the program and the module link by their RUNPATH.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/${NORVA_INSTALL_LIBDIR})
# Qt's database drivers and its platform plugins are loaded at run time, so no library names
# them: the SQLite and PostgreSQL drivers, the X11 platform and the offscreen one of the batch
# commands.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
include(CPack)

# The program built alone (scripts/run.sh) has its help pages and icons beside it too.
add_dependencies(norva norva_help norva_icons)

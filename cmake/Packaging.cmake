# Installing and packaging: a portable folder the user owns (the default), or the system layout
# that the Debian package made by CPack carries (VARNOK_INSTALL_LAYOUT=system, see scripts/package).
set(VARNOK_INSTALL_LAYOUT portable CACHE STRING
    "portable: one folder holding everything; system: /usr/bin and the standard places")
set_property(CACHE VARNOK_INSTALL_LAYOUT PROPERTY STRINGS portable system)

set(VARNOK_DATA ${PROJECT_SOURCE_DIR}/data)

if(VARNOK_INSTALL_LAYOUT STREQUAL "portable")
    # The program (its settings file is written beside it), a desktop entry, the icon, the docs
    # and the scheduling examples. The desktop entry names the folder given at install time.
    install(TARGETS varnok varnok-view RUNTIME DESTINATION .)
    install(FILES ${VARNOK_DATA}/varnok.svg DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VARNOK_DATA}/varnok.1
                  ${VARNOK_DATA}/varnok-router-sim.1 ${VARNOK_DATA}/varnok-view.1 DESTINATION docs)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION docs FILES_MATCHING PATTERN "*.png")
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/contrib/ DESTINATION contrib)
    install(CODE "
        set(VARNOK_EXEC \"\${CMAKE_INSTALL_PREFIX}/varnok\")
        set(VARNOK_PATH_LINE \"Path=\${CMAKE_INSTALL_PREFIX}\")
        set(VARNOK_ICON \"\${CMAKE_INSTALL_PREFIX}/varnok.svg\")
        configure_file(\"${VARNOK_DATA}/varnok.desktop.in\"
                       \"\${CMAKE_INSTALL_PREFIX}/varnok.desktop\" @ONLY)
        message(STATUS \"Installing: \${CMAKE_INSTALL_PREFIX}/varnok.desktop\")
        set(VARNOK_VIEW_EXEC \"\${CMAKE_INSTALL_PREFIX}/varnok-view\")
        configure_file(\"${VARNOK_DATA}/varnok-view.desktop.in\"
                       \"\${CMAKE_INSTALL_PREFIX}/varnok-view.desktop\" @ONLY)
    ")
    return()
endif()

if(NOT VARNOK_INSTALL_LAYOUT STREQUAL "system")
    message(FATAL_ERROR "VARNOK_INSTALL_LAYOUT is portable or system, not ${VARNOK_INSTALL_LAYOUT}")
endif()

# ---- The system layout: the program on the PATH, everything else where desktops look ----
include(GNUInstallDirs)
set(VARNOK_STAGE ${CMAKE_BINARY_DIR}/package-files)
set(VARNOK_DOC ${CMAKE_INSTALL_DATADIR}/doc/varnok)

# The program finds the user's folder for its settings by itself, so the entry needs no folder
# of its own; a launch from the menu keeps Kelmora.txt in the folder the desktop starts it in.
set(VARNOK_EXEC varnok)
set(VARNOK_PATH_LINE "")
set(VARNOK_ICON varnok)
configure_file(${VARNOK_DATA}/varnok.desktop.in ${VARNOK_STAGE}/varnok.desktop @ONLY)
set(VARNOK_VIEW_EXEC varnok-view)
configure_file(${VARNOK_DATA}/varnok-view.desktop.in ${VARNOK_STAGE}/varnok-view.desktop @ONLY)

# The scheduling examples, pointed at the installed program.
foreach(example systemd/varnok.service systemd/varnok.timer systemd/varnok@.service
                systemd/varnok@.timer cron/varnok.crontab)
    file(READ ${PROJECT_SOURCE_DIR}/contrib/${example} text)
    string(REPLACE "%h/varnok/varnok" "/usr/bin/varnok" text "${text}")
    string(REPLACE "\"$HOME/varnok/varnok\"" "/usr/bin/varnok" text "${text}")
    file(WRITE ${VARNOK_STAGE}/examples/${example} "${text}")
endforeach()

# Manual pages and the Debian changelog go compressed, without a name or time stamp inside, so
# that the same sources give the same package.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed "")
foreach(pair "varnok.1;man/varnok.1.gz" "varnok-router-sim.1;man/varnok-router-sim.1.gz"
             "varnok-view.1;man/varnok-view.1.gz"
             "debian/changelog;changelog.Debian.gz")
    list(GET pair 0 from)
    list(GET pair 1 to)
    add_custom_command(OUTPUT ${VARNOK_STAGE}/${to}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNOK_STAGE}/man
        COMMAND ${GZIP_PROGRAM} -9n -c ${VARNOK_DATA}/${from} > ${VARNOK_STAGE}/${to}
        DEPENDS ${VARNOK_DATA}/${from} VERBATIM)
    list(APPEND compressed ${VARNOK_STAGE}/${to})
endforeach()
add_custom_target(varnok_package_files ALL DEPENDS ${compressed})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS varnok varnok-router-sim varnok-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VARNOK_STAGE}/varnok.desktop ${VARNOK_STAGE}/varnok-view.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VARNOK_DATA}/varnok.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Software centres find the listing under the name of its component id.
install(FILES ${VARNOK_DATA}/varnok.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME org.example.varnok.metainfo.xml)
install(FILES ${VARNOK_DATA}/varnok-view.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME org.example.varnok.view.metainfo.xml)
# The package is not uploaded to Debian, so there is no bug of Debian's for it to close.
install(FILES ${VARNOK_DATA}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME varnok)
install(FILES ${VARNOK_STAGE}/man/varnok.1.gz ${VARNOK_STAGE}/man/varnok-router-sim.1.gz
              ${VARNOK_STAGE}/man/varnok-view.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VARNOK_DATA}/debian/copyright
              ${VARNOK_STAGE}/changelog.Debian.gz DESTINATION ${VARNOK_DOC})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${VARNOK_DOC}/docs
        FILES_MATCHING PATTERN "*.png")
install(DIRECTORY ${VARNOK_STAGE}/examples/ DESTINATION ${VARNOK_DOC}/examples)

# ---- The Debian package (cpack -G DEB) ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varnok)
set(CPACK_PACKAGE_VENDOR "Varnok Project")
set(CPACK_PACKAGE_CONTACT "Varnok Project <maintainers@varnok.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps a local copy of a YAMAHA RTA50i router's event log")
set(CPACK_PACKAGE_DESCRIPTION
    "Varnok logs into the telnet console of a YAMAHA RTA50i router, runs 'show log'
and adds the lines that are new since the last fetch to the text file
Kelmora.txt in the current directory. It runs unattended from a systemd timer
or cron (varnok /Auto), stores the router password sealed for the current
user and shows every step of the conversation in a trace window.

The log viewer varnok-view shows the log with search, filters by kind and a
timeline of when things happened, and follows it as fetches add lines.

The simulated router console varnok-router-sim is included, to try the program
on loopback without a router.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://varnok.example.org/)
# The libraries' packages come from the binaries themselves; the fonts the windows were drawn
# for are named by hand, since nothing links them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-ipafont-gothic)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

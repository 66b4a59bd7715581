# Install rules and the Debian packages. Two components, each its own package: the application
# (twdesktop) and the local tw CLI (twdesktop-tw), since a user may bring a CLI of their own and
# put it beside the application instead.
#
# The application lies in lib/twdesktop/, where it looks for tw beside itself; bin/twdesktop is a
# launcher that starts it there.

set(TWD_PRIVATE_DIR lib/twdesktop)

install(TARGETS twdesktop RUNTIME DESTINATION ${TWD_PRIVATE_DIR} COMPONENT app)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/resources/twdesktop-launcher.sh
        DESTINATION bin RENAME twdesktop COMPONENT app)
install(FILES ${PROJECT_SOURCE_DIR}/resources/com.tarnwick.twdesktop.desktop
        DESTINATION share/applications COMPONENT app)
install(FILES ${PROJECT_SOURCE_DIR}/resources/com.tarnwick.twdesktop.svg
        DESTINATION share/icons/hicolor/scalable/apps COMPONENT app)
install(FILES ${PROJECT_SOURCE_DIR}/resources/com.tarnwick.twdesktop.metainfo.xml
        DESTINATION share/metainfo COMPONENT app)

install(TARGETS tw RUNTIME DESTINATION ${TWD_PRIVATE_DIR} COMPONENT cli)
# Also on the PATH, for use in a terminal; a relative link, so it holds in any root.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(CREATE_LINK ../${TWD_PRIVATE_DIR}/tw ${CMAKE_CURRENT_BINARY_DIR}/packaging/tw SYMBOLIC)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/tw DESTINATION bin COMPONENT cli)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME twdesktop)
set(CPACK_PACKAGE_VENDOR Tarnwick)
set(CPACK_PACKAGE_CONTACT "Tarnwick <desktop@tarnwick.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL app cli)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# Dependencies from the libraries each program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_COMPONENT_APP_DISPLAY_NAME "Tarnwick Desktop")
set(CPACK_COMPONENT_APP_DESCRIPTION
    "Desktop front end for the tw workspace CLI\n A window that shows every git repository of a workspace as a graph, with\n pull, commit, diff and clone for all of them. It runs the tw program found\n beside it in /usr/lib/twdesktop.")
set(CPACK_DEBIAN_APP_PACKAGE_NAME twdesktop)
# Written by hand, and added to what dpkg-shlibdeps finds: the page asks for "DejaVu Sans" and
# "DejaVu Sans Mono" first, and a font is read through fontconfig at run time, never linked, so
# no tool can find it. Without it the page falls back to whatever sans-serif font is there,
# with other widths, and the cards' texts no longer fit as drawn.
set(CPACK_DEBIAN_APP_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_DEBIAN_APP_PACKAGE_RECOMMENDS twdesktop-tw)

set(CPACK_COMPONENT_CLI_DISPLAY_NAME "tw, a local workspace CLI")
set(CPACK_COMPONENT_CLI_DESCRIPTION
    "Local tw CLI for Tarnwick Desktop\n Serves the command lines of Tarnwick Desktop from a portal folder on this\n computer, over real git, without a server.")
set(CPACK_DEBIAN_CLI_PACKAGE_NAME twdesktop-tw)
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS git)

include(CPack)

# The Debian package: everything the install rules put under /usr. Works from any build
# folder of the project (scripts/package uses release; the package test uses ci):
#   cpack --config BUILD/CPackConfig.cmake -B OUTDIR
# Nothing is built by cpack: the build must be there already.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hv-card-editor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Hivora")
set(CPACK_PACKAGE_CONTACT "${HV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Hivora message card editor, command-line tool and local server")
# Lines of at most 79 characters, as Debian's tools show them on a terminal.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "A desktop editor for Hivora message cards, the JSON documents bots post\n"
    "into chat channels: templates, components, a JSON pane and a live,\n"
    "interactive preview drawn as the chat client draws it. Cards are saved,\n"
    "copied or sent to a channel.\n"
    "\n"
    "Also holds hv-card, the command-line tool that validates, inspects, draws\n"
    "and sends cards in a bot's pipeline, and hv-devserver, a local stand-in\n"
    "for the platform.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${HV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the shared libraries the programs link (dpkg-shlibdeps); what
# they load at run time without linking it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The card font (without it cards draw in a stand-in font), the picture formats of the
# picture dialog beyond Qt's own (webp), and Qt's own catalogues, without which Qt's file
# dialogs and menus speak English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fonts-noto-cjk, qt6-image-formats-plugins, qt6-translations-l10n")
# Keeps tokens out of memory-only storage when a keyring is there to hold them.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnome-keyring")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)

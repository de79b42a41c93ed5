# The Windows packages, from the windows build's install rules (packaging/windows):
#   - an NSIS installer for one user, without administrator rights (NSIS.template.in);
#   - a portable zip: the same folder, to unpack and run anywhere.
#   cpack --config build/windows/CPackConfig.cmake -B OUTDIR     (scripts/package --windows)
# Nothing is built by cpack: the build must be there already.

set(CPACK_GENERATOR "NSIS64;ZIP")
set(CPACK_PACKAGE_NAME hv-card-editor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Hivora")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Hivora message card editor, command-line tool and local server")
set(CPACK_PACKAGE_FILE_NAME hv-card-editor-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

# The installer: the folder under %LOCALAPPDATA%\Programs, the name of the uninstall key
# under HKCU, and the name in the Start menu and in Apps.
set(CPACK_PACKAGE_INSTALL_DIRECTORY hv-card-editor)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY hv-card-editor)
set(CPACK_NSIS_DISPLAY_NAME "消息卡片编辑器")
set(CPACK_NSIS_PACKAGE_NAME "消息卡片编辑器")
# CPack takes NSIS.template.in from here before its own.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

# The zip holds one folder named like the package.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

include(CPack)

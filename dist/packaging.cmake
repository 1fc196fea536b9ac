# The Debian package, made by `cpack -G DEB` in a Release build. It holds what the install
# rules put in place: the program, the desktop entry, the icon, the metainfo, the manual page,
# the udev rule, the copyright file and the changelog.
# Neither the chip emulator nor any test has an install rule, so neither is in it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rarizoz)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A Debian package's files live under /usr, the udev rule in /usr/lib/udev/rules.d, whatever
# prefix the build was configured with for `cmake --install`.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "${RARIZOZ_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "set FTDI USB chips back to the default VID/PID 0403:6001")
# Lines as the package shows them, each within 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "A desktop tool for FTDI USB chips that carry a maker's own Vendor and Product"
    "ID and so need that maker's driver. It lists the attached chips with serial"
    "number and description and rewrites the VID/PID in the chip's configuration"
    "EEPROM to FTDI's default pair 0403:6001, after which the kernel's ftdi_sio"
    "driver takes the chip. The rest of the EEPROM is kept as read, and every"
    "write is read back. A udev rule grants the user at the local seat access to"
    "FTDI chips and to no other USB device. The window is in German.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${RARIZOZ_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The faces the window's layout names (without them a narrower sans stands in), and Qt's
# Wayland platform, without which a Wayland session runs the window through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/dist/debian/postinst ${PROJECT_SOURCE_DIR}/dist/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)

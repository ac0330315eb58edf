# What `cmake --install` puts in place, and the Debian package `cpack -G DEB` makes of the same
# files. The program loads its USB library (through its RUNPATH $ORIGIN) and Obd2DeFault.DAT from
# the folder it finds through /proc/self/exe, so the three stand together in the program's own
# folder, <libdir>/vq2640-devkit/, and bin/vq2640-devkit is a relative symlink to the program there
# (both lookups follow it to that folder). Only the real boards' USB library goes with it: the
# emulated board, the tests and the benchmarks are build-tree only. The udev rule goes to
# lib/udev/rules.d/ (udev's own folder with the prefix /usr), the desktop entry to
# share/applications/.
# The program is built with the Qt user interface only.
if(NOT VQ_WITH_QT)
  return()
endif()
include(GNUInstallDirs)

set(VQ_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/vq2640-devkit)
install(TARGETS vq2640-devkit RUNTIME DESTINATION ${VQ_INSTALL_PROGRAM_DIR})
if(VQ_WITH_LIBUSB)
  install(TARGETS vq_mpusbapi_libusb LIBRARY DESTINATION ${VQ_INSTALL_PROGRAM_DIR})
  install(FILES ${PROJECT_SOURCE_DIR}/usb/libusb/60-vq2640.rules DESTINATION lib/udev/rules.d)
endif()
install(FILES ${VQ_OBD2_DEFAULT_FILE} DESTINATION ${VQ_INSTALL_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/program/vq2640-devkit.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The symlink is made in the build tree and installed as it is (install copies a symlink as one).
file(RELATIVE_PATH VQ_PROGRAM_FROM_BINDIR /${CMAKE_INSTALL_BINDIR}
     /${VQ_INSTALL_PROGRAM_DIR}/vq2640-devkit)
set(VQ_PROGRAM_LINK ${CMAKE_BINARY_DIR}/install/vq2640-devkit)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install)
file(CREATE_LINK ${VQ_PROGRAM_FROM_BINDIR} ${VQ_PROGRAM_LINK} SYMBOLIC)
install(FILES ${VQ_PROGRAM_LINK} DESTINATION ${CMAKE_INSTALL_BINDIR})

# The Debian package: its dependencies are those of the ELF files in it, found by dpkg-shlibdeps
# (Qt 6 widgets for the program, libusb-1.0 for the USB library).
set(VQ_PACKAGE_MAINTAINER "VQ2640 Developer Kits maintainers <maintainers@localhost>"
    CACHE STRING "The Maintainer of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vq2640-devkit)
set(CPACK_PACKAGE_VERSION 1.00)
set(CPACK_PACKAGE_CONTACT ${VQ_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Desktop tool for the USB evaluation board of the VQ2640 transceiver chip")
set(CPACK_PACKAGE_DESCRIPTION "\
Sets the VQ2640 chip up for one vehicle bus at a time (K-line, J1708, SCI,\n\
LIN, UART, J1850, CAN), sends frames, shows all traffic in one monitor list\n\
and saves it to a file; also an ECU simulator and a K-line logic analyser.\n\
Comes with the udev rule that lets the user at the seat open the board.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

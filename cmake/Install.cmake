# What `cmake --install` puts in place, the Debian package `cpack -G DEB` makes of the same files
# (with the package's own copyright and changelog, cmake/PackageDocs.cmake), and
# build/uninstall.cmake, which takes an installation away again.
#
# The program loads its USB library (through its RUNPATH $ORIGIN) and Obd2DeFault.DAT from the
# folder it finds through /proc/self/exe, so the three stand together in the program's own folder
# and bin/vq2640-devkit is a relative symlink to the program there (both lookups follow it to that
# folder). That folder sits below the multiarch library folder (lib/x86_64-linux-gnu/vq2640-devkit/
# on Debian), where neither the dynamic linker nor ldconfig looks: the library is the program's
# alone, and the package needs no ldconfig call (CPack writes one into postinst and postrm for a
# library in lib/ or in a folder right below it). Only the real boards' USB library goes with it:
# the emulated board, the tests and the benchmarks are build-tree only. The udev rule goes to
# lib/udev/rules.d/ (udev reads /usr/lib/udev/rules.d and /usr/local/lib/udev/rules.d), the
# desktop entry to share/applications/, the manual page to share/man/man1/.
include(GNUInstallDirs)

# A build without the Qt program, or without the USB library over libusb, has nothing that could
# run from an installation (the program would stop at once, finding no USB library): the install
# and the package are left out, and `cmake --install` refuses rather than install a part.
if(NOT VQ_WITH_QT)
  set(VQ_NOTHING_TO_INSTALL "VQ_WITH_QT is OFF, so the program is not built")
elseif(NOT VQ_WITH_LIBUSB)
  set(VQ_NOTHING_TO_INSTALL "VQ_WITH_LIBUSB is OFF, so the USB library the program loads at start \
(libmpusbapi.so over libusb) is not built and the program could not start")
endif()
if(DEFINED VQ_NOTHING_TO_INSTALL)
  message(STATUS "Install and Debian package left out: ${VQ_NOTHING_TO_INSTALL}.")
  install(CODE "message(FATAL_ERROR \"Nothing to install: ${VQ_NOTHING_TO_INSTALL}. Configure \
with -DVQ_WITH_QT=ON -DVQ_WITH_LIBUSB=ON to install the program.\")")
  return()
endif()

if(CMAKE_LIBRARY_ARCHITECTURE)
  set(VQ_INSTALL_PROGRAM_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/vq2640-devkit)
else()
  set(VQ_INSTALL_PROGRAM_DIR lib/vq2640-devkit)
endif()
set(VQ_INSTALL_RULES_DIR lib/udev/rules.d)

install(TARGETS vq2640-devkit RUNTIME DESTINATION ${VQ_INSTALL_PROGRAM_DIR})
install(TARGETS vq_mpusbapi_libusb LIBRARY DESTINATION ${VQ_INSTALL_PROGRAM_DIR})
install(FILES ${VQ_OBD2_DEFAULT_FILE} DESTINATION ${VQ_INSTALL_PROGRAM_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/usb/libusb/60-vq2640.rules DESTINATION ${VQ_INSTALL_RULES_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vq2640-devkit.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The manual page, compressed as Debian wants it (best compression, no name or time stamp in the
# gzip header), made when configuring so that an install after any build target finds it.
set(VQ_PACKAGING_BINARY_DIR ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${VQ_PACKAGING_BINARY_DIR})
execute_process(COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/packaging/vq2640-devkit.1
                OUTPUT_FILE ${VQ_PACKAGING_BINARY_DIR}/vq2640-devkit.1.gz
                RESULT_VARIABLE VQ_GZIP_RESULT)
if(NOT VQ_GZIP_RESULT EQUAL 0)
  message(FATAL_ERROR "gzip could not compress packaging/vq2640-devkit.1: ${VQ_GZIP_RESULT}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/vq2640-devkit.1)
install(FILES ${VQ_PACKAGING_BINARY_DIR}/vq2640-devkit.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The symlink is made in the build tree and installed as it is (install copies a symlink as one).
file(RELATIVE_PATH VQ_PROGRAM_FROM_BINDIR /${CMAKE_INSTALL_BINDIR}
     /${VQ_INSTALL_PROGRAM_DIR}/vq2640-devkit)
set(VQ_PROGRAM_LINK ${VQ_PACKAGING_BINARY_DIR}/vq2640-devkit)
file(CREATE_LINK ${VQ_PROGRAM_FROM_BINDIR} ${VQ_PROGRAM_LINK} SYMBOLIC)
install(FILES ${VQ_PROGRAM_LINK} DESTINATION ${CMAKE_INSTALL_BINDIR})

# `sudo cmake --install` runs as root, and cmake writes its list of the installed files
# (install_manifest.txt) into the build tree right after the last install rule: the list is made
# the build tree owner's first, so that cpack, run later as that user, can write it again.
set(VQ_INSTALL_MANIFEST ${CMAKE_BINARY_DIR}/install_manifest.txt)
install(CODE "execute_process(COMMAND touch \"${VQ_INSTALL_MANIFEST}\" ERROR_QUIET)
execute_process(COMMAND chown --reference=\"${CMAKE_BINARY_DIR}\" \"${VQ_INSTALL_MANIFEST}\"
                ERROR_QUIET)")

# build/uninstall.cmake: removes these files from the prefix an install put them under, and then
# the folders that held them once they are empty (`sudo cmake -D PREFIX=/usr/local -P
# build/uninstall.cmake`).
set(VQ_INSTALLED_FILES
    ${CMAKE_INSTALL_BINDIR}/vq2640-devkit
    ${VQ_INSTALL_PROGRAM_DIR}/vq2640-devkit
    ${VQ_INSTALL_PROGRAM_DIR}/libmpusbapi.so
    ${VQ_INSTALL_PROGRAM_DIR}/Obd2DeFault.DAT
    ${VQ_INSTALL_RULES_DIR}/60-vq2640.rules
    ${CMAKE_INSTALL_DATADIR}/applications/vq2640-devkit.desktop
    ${CMAKE_INSTALL_MANDIR}/man1/vq2640-devkit.1.gz)
configure_file(${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake.in ${CMAKE_BINARY_DIR}/uninstall.cmake
               @ONLY)

# The Debian package. Its dependencies are those of the ELF files in it, found by dpkg-shlibdeps
# (Qt 6 widgets for the program, libusb-1.0 for the USB library); the program's texts hold Chinese
# and full-width characters, which a desktop without a CJK font shows as boxes, hence the fonts it
# recommends. The maintainer is whoever makes the package: VQ_PACKAGE_MAINTAINER, taken at the
# first configure from DEBFULLNAME and DEBEMAIL (as Debian's packaging tools take it) when they
# are set. cpack refuses to make the package without one that mail can reach
# (cmake/PackageMaintainer.cmake).
if(NOT DEFINED VQ_PACKAGE_MAINTAINER)
  set(VQ_MAINTAINER_DEFAULT "")
  if("$ENV{DEBEMAIL}" MATCHES "<")
    set(VQ_MAINTAINER_DEFAULT "$ENV{DEBEMAIL}")
  elseif(NOT "$ENV{DEBEMAIL}" STREQUAL "" AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(VQ_MAINTAINER_DEFAULT "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  endif()
endif()
set(VQ_PACKAGE_MAINTAINER "${VQ_MAINTAINER_DEFAULT}" CACHE STRING
    "The Maintainer of the Debian package, as Name <address> (default: DEBFULLNAME <DEBEMAIL>)")
include(${PROJECT_SOURCE_DIR}/cmake/PackageMaintainer.cmake)
vq_maintainer_problem("${VQ_PACKAGE_MAINTAINER}" VQ_MAINTAINER_PROBLEM)
if(VQ_MAINTAINER_PROBLEM)
  message(STATUS "Debian package: ${VQ_MAINTAINER_PROBLEM}; cpack makes the package once "
    "VQ_PACKAGE_MAINTAINER names its maintainer (-DVQ_PACKAGE_MAINTAINER=\"Name <address>\").")
else()
  message(STATUS "Debian package maintainer: ${VQ_PACKAGE_MAINTAINER}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vq2640-devkit)
set(CPACK_PACKAGE_VERSION 1.00)
set(CPACK_PACKAGE_CONTACT "${VQ_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VQ_PACKAGE_MAINTAINER}")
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
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei | fonts-noto-cjk")
set(CPACK_STRIP_FILES ON)
# Run by cpack while it stages the package: the maintainer's check, the copyright and the changelog.
set(CPACK_INSTALL_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/PackageDocs.cmake)
set(CPACK_VQ_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)

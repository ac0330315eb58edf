# Run by cpack (CPACK_INSTALL_SCRIPTS, cmake/Install.cmake) while it stages the Debian package, never
# by `cmake --install`: refuses a package without a maintainer that mail can reach, and puts the
# package's own documents in place, usr/share/doc/vq2640-devkit/copyright and changelog.gz (whose
# entry is signed by the maintainer).
include(${CPACK_VQ_SOURCE_DIR}/cmake/PackageMaintainer.cmake)
vq_maintainer_problem("${CPACK_DEBIAN_PACKAGE_MAINTAINER}" problem)
if(problem)
  message(FATAL_ERROR "The Debian package needs a maintainer: ${problem}. Configure with "
    "-DVQ_PACKAGE_MAINTAINER=\"Your Name <you@your.mail.host>\" (or set DEBFULLNAME and DEBEMAIL "
    "before the first configure) and run cpack again.")
endif()
if("$ENV{DESTDIR}" STREQUAL "")
  message(FATAL_ERROR "cmake/PackageDocs.cmake stages the Debian package's documents; cpack runs it")
endif()

set(prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
if(prefix STREQUAL "")
  set(prefix /usr)
endif()
set(doc "$ENV{DESTDIR}${prefix}/share/doc/vq2640-devkit")
file(MAKE_DIRECTORY "${doc}")
file(CHMOD "${doc}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)

set(MAINTAINER "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
configure_file(${CPACK_VQ_SOURCE_DIR}/packaging/changelog.in "${doc}/changelog" @ONLY)
file(REMOVE "${doc}/changelog.gz")
execute_process(COMMAND gzip -9n "${doc}/changelog" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip could not compress the package's changelog: ${result}")
endif()
file(COPY ${CPACK_VQ_SOURCE_DIR}/packaging/copyright DESTINATION "${doc}")
file(CHMOD "${doc}/changelog.gz" "${doc}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ
     WORLD_READ)

# The Debian package, made by CPack from the install rules ("cpack -G DEB" in
# a build folder). The programs are linked statically for it (UTILS_STATIC),
# so the package needs nothing else.
set(CPACK_PACKAGE_NAME ${UTILS_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Tapsel and Envask developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ask for one key (tapsel) or edit a value on one line (envask) from a script")
set(CPACK_PACKAGE_DESCRIPTION
  "tapsel writes a prompt listing the valid keys, waits for one of them and exits with its position in the list. envask lets the user edit an environment variable's value on one line and writes a batch file SET NAME=value; envask.sh holds a shell function that puts the answer into a shell variable.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the Tapsel and Envask developers <maintainers@tapsel-envask.invalid>")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 1)
include(CPack)

# The Debian package of the project (cpack -G DEB in a build folder): what
# cmake --install installs (the programs, the library, its header, CMake
# package and pkg-config file, the manual pages, and whatever else the
# install() rules name), under /usr. The package's dependencies are found
# by dpkg-shlibdeps from the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sortrun)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "sortrun project")
set(CPACK_PACKAGE_CONTACT "sortrun maintainers <sortrun@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Sort/merge engine of 18 file types (sortrun, libsortengine) and the season evaluation (evaluate)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

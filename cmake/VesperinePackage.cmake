# The Debian package: `cpack -G DEB` in a build tree gives
# vesperine_<version>_amd64.deb holding what `cmake --install` installs, below
# /usr. Its dependencies are the packages of the shared libraries that the
# programs and plug-ins link, as dpkg-shlibdeps finds them, so that apt can
# install it on a bare system.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesperine)
set(CPACK_PACKAGE_VENDOR Wendmoor)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Measures what an audio plug-in does to sound")
set(CPACK_PACKAGE_DESCRIPTION
    "Vesperine measures latency, frequency and phase response, harmonics and distortion, dynamics, impulse response and reverb decay, and processing time of audio plug-ins. VST3 and CLAP plug-ins and a standalone program.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The framework opens its X11 libraries by name while it runs (no program
# links them), so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrender1, libxrandr2")
if(VESPERINE_SUPPORT_EMAIL)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Wendmoor <${VESPERINE_SUPPORT_EMAIL}>")
else()
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Wendmoor")
endif()
include(CPack)

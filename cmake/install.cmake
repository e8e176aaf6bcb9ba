# The installed layout: the programs live together under lib/halcyraglass, as
# in the build tree's stage folder, so the shell finds its helper and the audio
# service from its own location wherever the tree is unpacked.
set(HALCYRA_APP_DIR "lib/halcyraglass")

install(TARGETS HalcyraGlass RUNTIME DESTINATION "${HALCYRA_APP_DIR}")
install(TARGETS halcyra-capture RUNTIME DESTINATION "${HALCYRA_APP_DIR}/resources/macos")
install(TARGETS audio_service RUNTIME DESTINATION "${HALCYRA_APP_DIR}/resources/audio_service_glass_v6")

# bin/halcyraglass points into the application folder; a relative link keeps
# the tree relocatable (dpkg-deb -x into any root).
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
  file(CREATE_LINK \"../${HALCYRA_APP_DIR}/HalcyraGlass\"
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/halcyraglass\" SYMBOLIC)
")

configure_file("${CMAKE_SOURCE_DIR}/packaging/halcyraglass.desktop.in"
               "${CMAKE_BINARY_DIR}/packaging/${HALCYRA_BUNDLE_ID}.desktop" @ONLY)
install(FILES "${CMAKE_BINARY_DIR}/packaging/${HALCYRA_BUNDLE_ID}.desktop" DESTINATION share/applications)
install(FILES "${CMAKE_SOURCE_DIR}/ui/assets/public/brand-mark.svg"
        DESTINATION share/icons/hicolor/scalable/apps RENAME "${HALCYRA_BUNDLE_ID}.svg")

# The browser extension, packed for both browsers next to the programs, in
# the folder "browser": quillory.crx (Chromium), quillory.xpi (Firefox), the
# unpacked extension and its ID.
#
# The package for Chromium is signed, and its key decides the extension's ID.
# The key is no part of the sources: a release build names its key with
# QUILLORY_CRX_KEY; without one, the build makes a key of its own in the build
# folder, and the ID then belongs to that build folder.

set(QUILLORY_CRX_KEY "" CACHE FILEPATH "RSA key (PEM) that signs the Chromium extension; empty: one made in the build folder")

add_executable(crx-pack ${PROJECT_SOURCE_DIR}/tools/CrxPack.cpp)
target_link_libraries(crx-pack PRIVATE quillory_common Qt6::Core)

set(browser_out ${CMAKE_CURRENT_BINARY_DIR}/browser)
set(browser_stage ${browser_out}/extension)
set(browser_source ${PROJECT_SOURCE_DIR}/browser/extension)
if(QUILLORY_CRX_KEY)
    set(crx_key ${QUILLORY_CRX_KEY})
    set(crx_key_depends)
else()
    set(crx_key ${CMAKE_BINARY_DIR}/browser-key/quillory-crx.pem)
    add_custom_command(OUTPUT ${crx_key}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/browser-key
        COMMAND crx-pack key ${crx_key}
        DEPENDS crx-pack
        COMMENT "Making the signing key of the Chromium extension for this build folder")
    set(crx_key_depends ${crx_key})
endif()

configure_file(${browser_source}/manifest.json.in ${browser_out}/manifest.in.json @ONLY)
configure_file(${browser_source}/background.js ${browser_out}/background.js @ONLY)
set(browser_icons ${browser_stage}/quillory.png)
add_custom_command(OUTPUT ${browser_stage}/manifest.json ${browser_stage}/background.js ${browser_icons}
        ${browser_out}/extension-id
    COMMAND ${CMAKE_COMMAND} -E make_directory ${browser_stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${browser_out}/background.js ${browser_stage}/background.js
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/resources/quillory.png ${browser_stage}/quillory.png
    COMMAND crx-pack manifest ${crx_key} ${browser_out}/manifest.in.json ${browser_stage}/manifest.json
        ${browser_out}/extension-id
    DEPENDS crx-pack ${crx_key_depends} ${browser_out}/manifest.in.json ${browser_out}/background.js
        ${PROJECT_SOURCE_DIR}/resources/quillory.png
    COMMENT "Staging the browser extension")
# The Firefox package is the zipped extension; the Chromium one is the same
# archive, signed.
add_custom_command(OUTPUT ${browser_out}/quillory.xpi
    COMMAND ${CMAKE_COMMAND} -E rm -f ${browser_out}/quillory.xpi
    COMMAND zip -X -q -r ${browser_out}/quillory.xpi manifest.json background.js quillory.png
    WORKING_DIRECTORY ${browser_stage}
    DEPENDS ${browser_stage}/manifest.json ${browser_stage}/background.js ${browser_icons}
    COMMENT "Packing the Firefox extension")
add_custom_command(OUTPUT ${browser_out}/quillory.crx
    COMMAND crx-pack crx ${crx_key} ${browser_out}/quillory.xpi ${browser_out}/quillory.crx
    DEPENDS crx-pack ${crx_key_depends} ${browser_out}/quillory.xpi
    COMMENT "Signing the Chromium extension")
add_custom_target(browser-extension ALL DEPENDS ${browser_out}/quillory.crx ${browser_out}/quillory.xpi)

# Installed: the packed extension in the data folder, where the program looks
# for it relative to its own folder.
install(FILES ${browser_out}/quillory.crx ${browser_out}/quillory.xpi
    DESTINATION ${QUILLORY_INSTALL_DATADIR}/browser)

# The Geist typeface (SIL Open Font License), taken from the npm package
# geist@1.7.2 into the build tree and embedded as binary data.

set(VESPERINE_GEIST_VERSION 1.7.2)
set(VESPERINE_GEIST_DIR "${CMAKE_BINARY_DIR}/_deps/geist-${VESPERINE_GEIST_VERSION}")
set(VESPERINE_GEIST_FONTS "${VESPERINE_GEIST_DIR}/package/dist/fonts/geist-sans")

if(NOT EXISTS "${VESPERINE_GEIST_FONTS}/Geist-SemiBold.ttf")
    find_program(NPM_EXECUTABLE npm REQUIRED)
    file(MAKE_DIRECTORY "${VESPERINE_GEIST_DIR}")
    execute_process(
        COMMAND "${NPM_EXECUTABLE}" pack "geist@${VESPERINE_GEIST_VERSION}" --silent
        WORKING_DIRECTORY "${VESPERINE_GEIST_DIR}"
        RESULT_VARIABLE npm_result)
    if(NOT npm_result EQUAL 0)
        message(FATAL_ERROR "Could not fetch the Geist typeface (npm pack geist@${VESPERINE_GEIST_VERSION})")
    endif()
    execute_process(
        COMMAND "${CMAKE_COMMAND}" -E tar xzf "geist-${VESPERINE_GEIST_VERSION}.tgz"
        WORKING_DIRECTORY "${VESPERINE_GEIST_DIR}"
        RESULT_VARIABLE tar_result)
    if(NOT tar_result EQUAL 0 OR NOT EXISTS "${VESPERINE_GEIST_FONTS}/Geist-SemiBold.ttf")
        message(FATAL_ERROR "The Geist package did not hold the expected typefaces")
    endif()
endif()

juce_add_binary_data(vesperine_fonts
    HEADER_NAME VesperineFontData.h
    NAMESPACE VesperineFontData
    SOURCES
        "${VESPERINE_GEIST_FONTS}/Geist-Regular.ttf"
        "${VESPERINE_GEIST_FONTS}/Geist-Medium.ttf"
        "${VESPERINE_GEIST_FONTS}/Geist-SemiBold.ttf")
set_target_properties(vesperine_fonts PROPERTIES POSITION_INDEPENDENT_CODE ON)

set(VESPERINE_GEIST_LICENSE "${VESPERINE_GEIST_DIR}/package/LICENSE.txt")
install(FILES "${VESPERINE_GEIST_LICENSE}" DESTINATION share/vesperine RENAME Geist-LICENSE.txt)

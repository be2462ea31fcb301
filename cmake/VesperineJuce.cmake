# Every JUCE build of the project (the shared static library and each plug-in
# target) takes its options from vesperine_juce_options, so they all agree.

find_package(Threads REQUIRED)

pkg_check_modules(VESPERINE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    flac vorbisfile vorbisenc vorbis ogg libcurl libpng libjpeg zlib)

add_library(vesperine_juce_options INTERFACE)
target_compile_definitions(vesperine_juce_options INTERFACE
    JUCE_USE_CURL=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_PLUGINHOST_LV2=0
    JUCE_ALSA=1
    JUCE_JACK=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    JUCE_MODAL_LOOPS_PERMITTED=1)
target_link_libraries(vesperine_juce_options INTERFACE PkgConfig::VESPERINE_SYSTEM_LIBS)

# FFTW (GPL, see the README): the double-precision library behind the engine's
# own transforms, the single-precision one behind juce::dsp::FFT. JUCE's FFTW
# option matters only to the juce_dsp module source, so it is set on that file
# alone (in every folder that compiles the modules) rather than on every target.
pkg_check_modules(VESPERINE_FFTW REQUIRED IMPORTED_TARGET fftw3 fftw3f)
target_link_libraries(vesperine_juce_options INTERFACE PkgConfig::VESPERINE_FFTW)
set(VESPERINE_JUCE_DSP_SOURCE "${JUCE_MODULES_DIR}/juce_dsp/juce_dsp.cpp")
function(vesperine_use_fftw_in_juce_dsp)
    set_source_files_properties("${VESPERINE_JUCE_DSP_SOURCE}" DIRECTORY ${ARGN}
        PROPERTIES COMPILE_DEFINITIONS JUCE_DSP_USE_STATIC_FFTW=1)
endfunction()

# Warnings for the project's own code (not for JUCE's module sources).
add_library(vesperine_warnings INTERFACE)
target_compile_options(vesperine_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

set(VESPERINE_JUCE_MODULES
    juce::juce_core
    juce::juce_events
    juce::juce_data_structures
    juce::juce_graphics
    juce::juce_gui_basics
    juce::juce_gui_extra
    juce::juce_audio_basics
    juce::juce_audio_formats
    juce::juce_audio_devices
    juce::juce_audio_processors
    juce::juce_audio_utils
    juce::juce_dsp
    juce::juce_cryptography)

# The JUCE modules compiled once for every program, tool and test. The modules
# are linked PRIVATE so that their sources are not compiled again by each
# consumer; consumers get the include paths and definitions re-exported below.
add_library(vesperine_juce STATIC)
target_link_libraries(vesperine_juce
    PRIVATE ${VESPERINE_JUCE_MODULES}
    PUBLIC vesperine_juce_options
           Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(vesperine_juce PUBLIC
    JUCE_STANDALONE_APPLICATION=1
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1)
target_compile_definitions(vesperine_juce INTERFACE
    $<TARGET_PROPERTY:vesperine_juce,COMPILE_DEFINITIONS>)
target_include_directories(vesperine_juce INTERFACE
    $<TARGET_PROPERTY:vesperine_juce,INCLUDE_DIRECTORIES>)
# The modules' own system libraries (X11 headers, ALSA, freetype, ...) must
# reach the final link even though the modules are linked PRIVATE.
foreach(dep IN ITEMS juce::pkgconfig_juce_graphics_LINUX_DEPS
                     juce::pkgconfig_juce_audio_devices_LINUX_DEPS
                     juce::pkgconfig_juce_core_LINUX_DEPS
                     juce::pkgconfig_juce_gui_basics_LINUX_DEPS)
    if(TARGET ${dep})
        target_link_libraries(vesperine_juce PUBLIC ${dep})
    endif()
endforeach()
target_link_libraries(vesperine_juce PUBLIC rt)

# Adds the static library vesperine_<name> from every .cpp below the calling
# folder (main.cpp excepted), or from just the FILES named, less the files
# named in EXCLUDE (paths relative to the folder). Unless NOT_SHARED, its
# sources are also recorded so that the plug-in targets, which carry their own
# JUCE copy, compile them in.
function(vesperine_add_subsystem name)
    cmake_parse_arguments(ARG "NOT_SHARED" "" "DEPENDS;LIBS;FILES;EXCLUDE" ${ARGN})
    if(ARG_FILES)
        list(TRANSFORM ARG_FILES PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE sources)
    else()
        file(GLOB_RECURSE sources CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    endif()
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${excluded}")
    endforeach()
    set(cpp_sources ${sources})
    list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")
    if(cpp_sources)
        add_library(vesperine_${name} STATIC ${sources})
        target_include_directories(vesperine_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(vesperine_${name} PUBLIC vesperine_juce ${ARG_LIBS} PRIVATE vesperine_warnings)
        set(scope PUBLIC)
    else()
        # Headers only so far.
        add_library(vesperine_${name} INTERFACE ${sources})
        target_include_directories(vesperine_${name} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(vesperine_${name} INTERFACE vesperine_juce ${ARG_LIBS})
        set(scope INTERFACE)
    endif()
    foreach(dep IN LISTS ARG_DEPENDS)
        target_link_libraries(vesperine_${name} ${scope} vesperine_${dep})
    endforeach()
    if(NOT ARG_NOT_SHARED)
        set_property(GLOBAL APPEND PROPERTY VESPERINE_SHARED_SOURCES ${sources})
        foreach(lib IN LISTS ARG_LIBS)
            set_property(GLOBAL APPEND PROPERTY VESPERINE_SHARED_LIBS ${lib})
        endforeach()
    endif()
endfunction()

# Compiles the recorded subsystem sources into a juce_add_plugin target.
function(vesperine_add_shared_sources target)
    get_property(sources GLOBAL PROPERTY VESPERINE_SHARED_SOURCES)
    get_property(libs GLOBAL PROPERTY VESPERINE_SHARED_LIBS)
    target_sources(${target} PRIVATE ${sources})
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE ${libs})
endfunction()

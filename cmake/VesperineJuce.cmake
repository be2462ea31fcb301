# Every JUCE build of the project (the JUCE library the programs and tests
# link, and each plug-in target's own copy) takes its options from
# vesperine_juce_options, so they all agree. The project's own libraries are
# compiled once, with exactly the definitions and include paths of the plug-in's
# code (vesperine_plugin_code below), and linked both by the plug-in and by the
# programs, tests and tools.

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
# The plug-in's wrappers hide every symbol but their entry points; code linked
# into the plug-in must be built the same way, or its copies of the framework's
# inline functions would be exported and could bind to another plug-in's.
target_compile_options(vesperine_juce_options INTERFACE -fvisibility=hidden -fvisibility-inlines-hidden)

# A plug-in module in a sanitizer tree leaves the sanitizer runtime and the
# coverage hooks to the program that loads it (which carries them), so the
# "every symbol defined" rule the framework sets on plug-in modules is lifted
# there. Called after juce_add_plugin, so that it comes later on the link line.
function(vesperine_allow_host_symbols)
    if(VESPERINE_SANITIZE OR VESPERINE_TSAN)
        foreach(target IN LISTS ARGN)
            target_link_options(${target} PRIVATE -Wl,-z,undefs)
        endforeach()
    endif()
endfunction()

# The plug-in target (juce_add_plugin, in plugin/) whose code the project's
# libraries must match.
set(VESPERINE_PLUGIN_TARGET Vesperine)

# What the project's libraries are compiled with: the definitions and include
# paths of the plug-in's own code (the framework options, the modules present,
# and the plug-in's identity: JucePlugin_Name and the rest), read from the
# plug-in target so that the two cannot drift apart. The plug-in takes the
# libraries' objects rather than linking them, so this does not loop.
add_library(vesperine_plugin_code INTERFACE)
target_compile_definitions(vesperine_plugin_code INTERFACE
    "$<TARGET_GENEX_EVAL:${VESPERINE_PLUGIN_TARGET},$<TARGET_PROPERTY:${VESPERINE_PLUGIN_TARGET},COMPILE_DEFINITIONS>>")
target_include_directories(vesperine_plugin_code INTERFACE
    "$<TARGET_GENEX_EVAL:${VESPERINE_PLUGIN_TARGET},$<TARGET_PROPERTY:${VESPERINE_PLUGIN_TARGET},INCLUDE_DIRECTORIES>>")
target_link_libraries(vesperine_plugin_code INTERFACE vesperine_juce_options)

# FFTW (GPL, see the README): the double-precision library behind the engine's
# own transforms, the single-precision one behind juce::dsp::FFT. JUCE's FFTW
# option matters only to the juce_dsp module source, so it is set on that file
# alone (in every folder that compiles the modules) rather than on every target.
# Their threads libraries hold the planner lock that every module in the
# process shares (engine/dsp/FftwPlanning.h); they have no pkg-config files.
pkg_check_modules(VESPERINE_FFTW REQUIRED IMPORTED_TARGET fftw3 fftw3f)
find_library(VESPERINE_FFTW_THREADS fftw3_threads REQUIRED)
find_library(VESPERINE_FFTWF_THREADS fftw3f_threads REQUIRED)
target_link_libraries(vesperine_juce_options INTERFACE
    ${VESPERINE_FFTW_THREADS} ${VESPERINE_FFTWF_THREADS} PkgConfig::VESPERINE_FFTW)
set(VESPERINE_JUCE_DSP_SOURCE "${JUCE_MODULES_DIR}/juce_dsp/juce_dsp.cpp")
function(vesperine_use_fftw_in_juce_dsp)
    set_source_files_properties("${VESPERINE_JUCE_DSP_SOURCE}" DIRECTORY ${ARGN}
        PROPERTIES COMPILE_DEFINITIONS JUCE_DSP_USE_STATIC_FFTW=1)
endfunction()

# Warnings for the project's own code (not for JUCE's module sources).
add_library(vesperine_warnings INTERFACE)
target_compile_options(vesperine_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

# In the sanitizer trees (Release builds, without the framework's assertions)
# the project's own code checks the thread rules its headers state
# (platform/ThreadRules.h): every project target links vesperine_warnings, the
# CLAP adapter vesperine_plugin_code. The framework is built as in every tree.
if(VESPERINE_SANITIZE OR VESPERINE_TSAN)
    target_compile_definitions(vesperine_warnings INTERFACE VESPERINE_CHECK_THREAD_RULES=1)
    target_compile_definitions(vesperine_plugin_code INTERFACE VESPERINE_CHECK_THREAD_RULES=1)
endif()

# The framework's headers, which nearly every project file includes, are
# parsed once for all the project's libraries (and once for all the tests, see
# tests/) rather than once a file: each file is compiled as if it began with
# them.
set(VESPERINE_PRECOMPILED_HEADERS
    <juce_core/juce_core.h>
    <juce_events/juce_events.h>
    <juce_data_structures/juce_data_structures.h>
    <juce_graphics/juce_graphics.h>
    <juce_gui_basics/juce_gui_basics.h>
    <juce_gui_extra/juce_gui_extra.h>
    <juce_audio_basics/juce_audio_basics.h>
    <juce_audio_formats/juce_audio_formats.h>
    <juce_audio_devices/juce_audio_devices.h>
    <juce_audio_processors/juce_audio_processors.h>
    <juce_audio_utils/juce_audio_utils.h>
    <juce_dsp/juce_dsp.h>)
# A target that holds a set of precompiled headers compiles one empty file of
# its own.
function(vesperine_precompiled_anchor name variable)
    set(anchor "${CMAKE_BINARY_DIR}/generated/${name}.cpp")
    file(WRITE "${anchor}" "// Holds a set of precompiled headers.\n")
    set(${variable} "${anchor}" PARENT_SCOPE)
endfunction()

# The project libraries' set, built with exactly their options.
vesperine_precompiled_anchor(LibraryHeaders anchor)
add_library(vesperine_precompiled STATIC "${anchor}")
target_link_libraries(vesperine_precompiled PRIVATE vesperine_plugin_code vesperine_warnings)
target_precompile_headers(vesperine_precompiled PRIVATE ${VESPERINE_PRECOMPILED_HEADERS})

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
# consumer; consumers get the include paths and definitions re-exported below,
# less the one a plug-in build sets otherwise (so that the project's libraries,
# built like the plug-in's code, see no conflicting definition).
add_library(vesperine_juce STATIC)
target_link_libraries(vesperine_juce
    PRIVATE ${VESPERINE_JUCE_MODULES}
    PUBLIC vesperine_juce_options
           Threads::Threads ${CMAKE_DL_LIBS})
target_compile_definitions(vesperine_juce PRIVATE JUCE_STANDALONE_APPLICATION=1)
target_compile_definitions(vesperine_juce INTERFACE
    "$<FILTER:$<TARGET_PROPERTY:vesperine_juce,COMPILE_DEFINITIONS>,EXCLUDE,^JUCE_STANDALONE_APPLICATION=>")
target_include_directories(vesperine_juce INTERFACE
    $<TARGET_PROPERTY:vesperine_juce,INCLUDE_DIRECTORIES>)
target_link_libraries(vesperine_juce PUBLIC rt)

# Adds the static library vesperine_<name> from every .cpp below the calling
# folder (main.cpp excepted), or from just the FILES named, less the files
# named in EXCLUDE (paths relative to the folder). Its sources are compiled
# once, like the plug-in's code. Programs, tests and tools link the library
# (and with it the framework library vesperine_juce); the plug-in takes its
# objects into its own build (vesperine_add_project_code), unless NOT_SHARED.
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
    set(target vesperine_${name})
    if(cpp_sources)
        add_library(${target} STATIC ${sources})
        target_precompile_headers(${target} REUSE_FROM vesperine_precompiled)
        target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target}
            PUBLIC ${ARG_LIBS}
            PRIVATE vesperine_plugin_code vesperine_warnings
            INTERFACE vesperine_juce)
        set(scope PUBLIC)
    else()
        # Headers only so far.
        add_library(${target} INTERFACE ${sources})
        target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${target} INTERFACE vesperine_juce ${ARG_LIBS})
        set(scope INTERFACE)
    endif()
    foreach(dep IN LISTS ARG_DEPENDS)
        target_link_libraries(${target} ${scope} vesperine_${dep})
    endforeach()
    if(NOT ARG_NOT_SHARED)
        set_property(GLOBAL APPEND PROPERTY VESPERINE_PLUGIN_SUBSYSTEMS ${target})
        foreach(lib IN LISTS ARG_LIBS)
            set_property(GLOBAL APPEND PROPERTY VESPERINE_PLUGIN_LIBS ${lib})
        endforeach()
    endif()
endfunction()

# Puts the objects of every shared subsystem library into a juce_add_plugin
# target (one archive with the plug-in's own JUCE copy, so the linker finds
# every framework symbol the project code needs). It runs when the whole
# project has been read, so a subsystem added after the plug-in's folder is not
# left out.
function(vesperine_add_project_code target)
    if(NOT target STREQUAL VESPERINE_PLUGIN_TARGET)
        message(FATAL_ERROR "The project's libraries are compiled for the plug-in target ${VESPERINE_PLUGIN_TARGET}, not ${target}")
    endif()
    # The deferred call's arguments are read when it runs: pass the name now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _vesperine_add_project_code ${target})")
endfunction()

function(_vesperine_add_project_code target)
    get_property(subsystems GLOBAL PROPERTY VESPERINE_PLUGIN_SUBSYSTEMS)
    get_property(libs GLOBAL PROPERTY VESPERINE_PLUGIN_LIBS)
    foreach(subsystem IN LISTS subsystems)
        get_target_property(type ${subsystem} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
            target_sources(${target} PRIVATE $<TARGET_OBJECTS:${subsystem}>)
        endif()
    endforeach()
    target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE ${libs})
endfunction()

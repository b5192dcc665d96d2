# The JUCE modules, compiled once into one static library that the application,
# every test binary and the benchmarks share.
add_library(tw_juce STATIC)
target_link_libraries(tw_juce
    PRIVATE
        juce::juce_core juce::juce_data_structures juce::juce_events juce::juce_graphics
        juce::juce_gui_basics juce::juce_gui_extra juce::juce_audio_basics juce::juce_audio_devices
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    PUBLIC
        juce::juce_recommended_config_flags)
target_compile_definitions(tw_juce
    PUBLIC
        JUCE_STANDALONE_APPLICATION=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_WEB_BROWSER=1
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_XRANDR=1
        JUCE_ALSA=1
        JUCE_JACK=0
    INTERFACE
        $<TARGET_PROPERTY:tw_juce,COMPILE_DEFINITIONS>)
target_include_directories(tw_juce SYSTEM INTERFACE $<TARGET_PROPERTY:tw_juce,INCLUDE_DIRECTORIES>)
target_link_libraries(tw_juce PUBLIC juce::pkgconfig_JUCE_CURL_LINUX_DEPS juce::pkgconfig_JUCE_BROWSER_LINUX_DEPS juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
set_target_properties(tw_juce PROPERTIES POSITION_INDEPENDENT_CODE TRUE)
# JUCE's own warnings are not ours.
target_compile_options(tw_juce PRIVATE -w)
# A sanitizer build instruments JUCE too, so that its locks and atomics are seen.
if(TW_SANITIZE)
    target_compile_options(tw_juce PRIVATE -fsanitize=${TW_SANITIZE} -fno-omit-frame-pointer)
    target_link_options(tw_juce INTERFACE -fsanitize=${TW_SANITIZE})
endif()

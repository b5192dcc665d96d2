#pragma once

#include <juce_graphics/juce_graphics.h>

/*
    The pictures compiled into the application, by their file names. They are stored at twice the
    size they are drawn at. Each comes from the image cache, so asking again costs a look-up only.
*/

/** The picture with that file name ("warning_badge.png"); an invalid image for an unknown name. */
juce::Image getAppPicture (const juce::String& fileName);

/** The file names of every compiled-in picture, in the order they were compiled in. */
juce::StringArray getAppPictureNames();

namespace AppPictureNames
{
inline constexpr const char* noDevice = "no_device.png";
inline constexpr const char* toggleUnticked = "toggle_unticked.png";
inline constexpr const char* toggleTicked = "toggle_ticked.png";
inline constexpr const char* knobFace = "knob_face.png";
inline constexpr const char* knobFaceSymmetric = "knob_face_symmetric.png";
inline constexpr const char* favouriteOn = "favourite_on.png";
} // namespace AppPictureNames

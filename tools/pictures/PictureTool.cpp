// Draws every picture the application compiles in and writes each as a PNG file. The build runs
// it with the output folder and the file names it expects; a name the tool does not know, or a
// picture the build does not ask for, is an error, so the two lists cannot drift apart.

#include "ClipboardPictures.h"
#include "DialogPictures.h"
#include "EditorPagePictures.h"
#include "EditorPictures.h"
#include "EffectPoolPictures.h"
#include "IRPagePictures.h"
#include "NavBarPictures.h"
#include "PatchPagePictures.h"
#include "ShellPictures.h"
#include "TunerPictures.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <iostream>
#include <map>

namespace
{
bool fontsPresent()
{
    // The About picture sets its title in this family; without it the text would vanish silently.
    return juce::Font::findAllTypefaceNames().contains ("DejaVu Sans");
}

bool writePng (const juce::Image& image, const juce::File& target)
{
    const auto temporary = target.getSiblingFile (target.getFileName() + ".part");
    temporary.deleteFile();

    {
        juce::FileOutputStream out (temporary);
        if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return temporary.moveFileTo (target);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: tw_picture_tool <output folder> <file name>...\n";
        return 2;
    }

    if (!fontsPresent())
    {
        std::cerr << "tw_picture_tool: the font family \"DejaVu Sans\" is missing (fonts-dejavu-core)\n";
        return 1;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    if (!folder.createDirectory())
    {
        std::cerr << "tw_picture_tool: cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    std::map<juce::String, Picture> known;
    for (auto& picture : shellPictures())
        known.emplace (picture.fileName, picture);
    for (auto& picture : navBarPictures())
        known.emplace (picture.fileName, picture);
    for (auto& picture : dialogPictures())
        known.emplace (picture.fileName, picture);
    for (auto& picture : editorPictures())
        known.emplace (picture.fileName, picture);
    for (auto& picture : clipboardPictures())
        known.emplace (picture.fileName, picture);
    for (auto& picture : tunerPictures())
        known.emplace (picture.fileName, picture);
    for (auto& picture : effectPoolPictures())
        known.emplace (picture.fileName, picture);
    // The editor page's header
    for (auto& picture : editorPagePictures())
        known.emplace (picture.fileName, picture);
    // The IR page
    for (auto& picture : irPagePictures())
        known.emplace (picture.fileName, picture);
    // The patch page
    for (auto& picture : patchPagePictures())
        known.emplace (picture.fileName, picture);

    int failures = 0;

    for (int i = 2; i < argc; ++i)
    {
        const juce::String name (argv[i]);
        const auto found = known.find (name);

        if (found == known.end())
        {
            std::cerr << "tw_picture_tool: no picture named " << name << "\n";
            ++failures;
            continue;
        }

        const auto& picture = found->second;
        juce::Image image (juce::Image::ARGB, picture.width, picture.height, true);
        {
            juce::Graphics g (image);
            picture.draw (g);
        }

        if (!writePng (image, folder.getChildFile (name)))
        {
            std::cerr << "tw_picture_tool: cannot write " << name << "\n";
            ++failures;
        }

        known.erase (found);
    }

    for (const auto& [name, picture] : known)
    {
        std::cerr << "tw_picture_tool: " << name << " is drawn but not compiled in\n";
        ++failures;
    }

    // Leaves no font cache behind for a leak checker to report.
    juce::DeletedAtShutdown::deleteAll();
    return failures == 0 ? 0 : 1;
}

/*
 * Finds compiled-in pictures by file name through two parallel resource tables, in which the same
 * index means the same picture.
 */
#include "app/widgets/AppPictures.h"

#include <TWPictures.h>

juce::Image getAppPicture (const juce::String& fileName)
{
    for (int i = 0; i < TWPictures::namedResourceListSize; ++i)
    {
        if (fileName != TWPictures::originalFilenames[i])
            continue;

        int size = 0;
        const auto* data = TWPictures::getNamedResource (TWPictures::namedResourceList[i], size);
        // The cache decodes the data on first use and shares the image afterwards.
        return data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();
    }

    return {};
}

juce::StringArray getAppPictureNames()
{
    juce::StringArray names;

    for (int i = 0; i < TWPictures::namedResourceListSize; ++i)
        names.add (TWPictures::originalFilenames[i]);

    return names;
}

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One column of a device list's table: its id, its title (translated when added), its widths and
    whether the user may resize it. */
struct TableColumn
{
    int id;
    const char* title;
    int width, minimum, maximum;
    bool resizable;

    /** Adds the columns to the header in order, each visible, its title translated. */
    template <size_t count>
    static void addAll (juce::TableHeaderComponent& header, const TableColumn (&columns)[count])
    {
        for (const auto& c : columns)
        {
            int flags = juce::TableHeaderComponent::visible;
            if (c.resizable)
                flags |= juce::TableHeaderComponent::resizable;
            header.addColumn (juce::translate (c.title), c.id, c.width, c.minimum, c.maximum, flags);
        }
    }
};

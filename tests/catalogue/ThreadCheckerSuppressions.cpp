// Reports of the thread checker that are not races of ours.
//
// Archives unpacked side by side (effect module loaders, icon fetches, emulation tasks) each turn
// their entries' times into juce::Time, through mktime. Without TZ set, the C library reloads its time
// zone name on every such call, under a lock of its own that the checker cannot see.

extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "race:tzset_internal\n";
}

// Reports of the thread checker that are not races of ours, compiled into every test binary.
//
// The C library's time-zone state is written under a lock of its own that the checker cannot see
// (mktime, reached through juce::Time). The test environment sets TZ so that it is read once;
// these entries stay for a process that starts with another TZ. They name exported functions, so
// they match whether or not the C library's debug symbols are installed.

extern "C" const char* __tsan_default_suppressions();

extern "C" const char* __tsan_default_suppressions()
{
    return "race:tzset_internal\n"
           "race:mktime\n"
           "race:tzset\n"
           "race:localtime_r\n";
}

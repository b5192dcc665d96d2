#pragma once

#include <string>

/** One application of the server's application version list. */
struct AppVersionInfo
{
    std::string appName;
    std::string appVersionMac;
    std::string appVersionWin;
};

#include "constants/PlainName.h"

bool isPlainName (const std::string& name)
{
    static const std::string separators ("/\\\0", 3);
    return !name.empty() && name != "." && name != ".." && name.front() != '~' &&
           name.find_first_of (separators) == std::string::npos;
}

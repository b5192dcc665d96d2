/*
 * Turns a button state into its word for picture file names, a string literal no caller has to
 * free.
 */
#include "PictureDrawing.h"

namespace pictures
{
const char* stateName (State s)
{
    switch (s)
    {
        case State::normal:
            return "normal";
        case State::over:
            return "over";
        case State::down:
            return "down";
        case State::disabled:
            return "disabled";
    }
    return "";
}
} // namespace pictures

#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <vector>

/**
    Keeps the error texts an object has met, oldest first, so that the latest can be shown and all of
    them listed. Objects that talk to the outside derive from it; any thread may report.

    The list belongs to the object, not to its value: a copy starts empty and an assignment leaves the
    target's own list alone.
*/
class ErrorReporter
{
public:
    ErrorReporter() = default;
    ErrorReporter (const ErrorReporter&);
    ErrorReporter& operator= (const ErrorReporter&);
    virtual ~ErrorReporter();

    /** Logs the text verbatim and appends it to the list. */
    void addError (const std::string& text);

    /** The latest text, or "-" when there is none. */
    std::string getLastError() const;

    /** Every text, oldest first. */
    std::vector<std::string> getErrors() const;

    void clearErrors();

    /** Records the what() text of a std::exception; any other exception travels on to the caller.
        A null pointer records nothing. */
    void reportException (std::exception_ptr e);

private:
    std::vector<std::string> errors;
    mutable std::mutex lock;
};

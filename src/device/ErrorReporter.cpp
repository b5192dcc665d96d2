/*
 * Collects error texts under one lock, so threads can add and read them at the same time; readers
 * get copies, never references into the list.
 */
#include "device/ErrorReporter.h"

#include "constants/Utilities.h"

// Written out because std::mutex cannot be copied, which would delete a defaulted copy
// constructor.
ErrorReporter::ErrorReporter (const ErrorReporter&) {}

ErrorReporter& ErrorReporter::operator= (const ErrorReporter&)
{
    return *this;
}

ErrorReporter::~ErrorReporter() = default;

void ErrorReporter::addError (const std::string& text)
{
    // The text may hold '%' signs of its own, so it is an argument, never the format.
    debugLog ("%s", text.c_str());

    std::lock_guard<std::mutex> guard (lock);
    errors.push_back (text);
}

std::string ErrorReporter::getLastError() const
{
    std::lock_guard<std::mutex> guard (lock);
    return errors.empty() ? std::string ("-") : errors.back();
}

std::vector<std::string> ErrorReporter::getErrors() const
{
    std::lock_guard<std::mutex> guard (lock);
    return errors;
}

void ErrorReporter::clearErrors()
{
    std::lock_guard<std::mutex> guard (lock);
    errors.clear();
}

void ErrorReporter::reportException (std::exception_ptr e)
{
    // Rethrowing a null pointer is undefined behaviour, so this check has to come first.
    if (e == nullptr)
        return;

    try
    {
        std::rethrow_exception (e);
    }
    catch (const std::exception& ex)
    {
        addError (ex.what());
    }
}

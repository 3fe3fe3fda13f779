// The one guard around every handler: nothing raised inside a handler escapes into Qt's loop.
#pragma once

#include <functional>

class Failure;

// Shows a failure: its message, or words of its own for an error number it knows.
using FailureDisplay = std::function<void(const Failure& failure)>;

// Installs the application-wide failure display; before one is installed, failures go to stderr.
void setFailureDisplay(FailureDisplay display);

// Runs a handler. A Failure ends the handler at that point and goes to the failure display as it
// was raised; any other std::exception goes as a Failure with its message, and anything else as
// an unknown failure.
void guarded(const std::function<void()>& handler) noexcept;

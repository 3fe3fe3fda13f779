// The one guard around every handler: nothing raised inside a handler escapes into Qt's loop.
#pragma once

#include <QString>
#include <functional>

using FailureDisplay = std::function<void(const QString& message)>;

// Installs the application-wide failure display; before one is installed, failures go to stderr.
void setFailureDisplay(FailureDisplay display);

// Runs a handler. A Failure or any std::exception ends the handler at that point and its message
// goes to the failure display; anything else is reported as an unknown failure.
void guarded(const std::function<void()>& handler) noexcept;

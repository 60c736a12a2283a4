#pragma once

#include <QString>
#include <functional>

// Diagnostic lines on standard output, one per event, prefixed "[CorvelMac] ". Never given a
// secret. Safe from any thread.
namespace corvel::Diagnostics {

void write(const QString &line);

// Tests capture the lines instead of printing them; an empty function restores printing.
void setSink(std::function<void(const QString &line)> sink);

} // namespace corvel::Diagnostics

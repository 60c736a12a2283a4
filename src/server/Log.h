#pragma once

#include <QString>

namespace corvel::server {

// One line on standard output, prefixed "[corvel-service] ". Never pass a token or a code.
void log(const QString &line);

} // namespace corvel::server

/*
 * Turns an error into the text shown to users, prefixed by the status for Http and by the kind
 * otherwise.
 */
#include "APIError.h"

namespace corvel {

QString APIError::errorDescription() const
{
    switch (kind) {
    case Kind::Http: return QString::number(status) + QStringLiteral(": ") + message;
    case Kind::Network: return QStringLiteral("Network error: ") + message;
    case Kind::Decoding: return QStringLiteral("Decoding error: ") + message;
    }
    return message;
}

} // namespace corvel

/*
 * Returns the shortcut labels and the name of the user's machine as fixed strings, chosen at
 * compile time by whether Q_OS_MACOS is defined.
 */
#pragma once

#include <QString>

// The few user-facing words that differ by platform.
namespace corvel::PlatformWords {

#ifdef Q_OS_MACOS
inline QString pasteKeys() { return QStringLiteral("\u2318V"); }
inline QString recallKeys() { return QStringLiteral("\u2318\u21e7T"); }
inline QString thisComputer() { return QStringLiteral("this Mac"); }
#else
inline QString pasteKeys() { return QStringLiteral("Ctrl+V"); }
inline QString recallKeys() { return QStringLiteral("Super+Shift+T"); }
inline QString thisComputer() { return QStringLiteral("this computer"); }
#endif

} // namespace corvel::PlatformWords

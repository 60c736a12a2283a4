#pragma once

#include "AppState.h"

#include <QtQml/qqmlregistration.h>

// Makes the one AppState, which lives in the state library, a type QML files can name.
struct AppStateForeign
{
    Q_GADGET
    QML_FOREIGN(corvel::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_UNCREATABLE("The app owns the one AppState")
};

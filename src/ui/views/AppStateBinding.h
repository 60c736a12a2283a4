#pragma once

#include "AppState.h"

#include <QPointer>
#include <initializer_list>

namespace corvel {

// Points a presenter's `field` at `state` and forwards the listed AppState signals to one of the
// presenter's slots. False when `state` is the one already bound (nothing to do).
template<class Receiver, class Slot>
bool bindAppState(QPointer<AppState> &field, AppState *state, Receiver *receiver,
                  std::initializer_list<void (AppState::*)()> notifications, Slot slot)
{
    if (state == field)
        return false;
    if (field)
        field->disconnect(receiver);
    field = state;
    if (field)
        for (const auto notification : notifications)
            QObject::connect(field, notification, receiver, slot);
    return true;
}

} // namespace corvel

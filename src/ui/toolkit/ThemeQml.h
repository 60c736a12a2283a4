/*
 * Exposes the colour palette to QML as the attached type Theme, so a view reads Theme.accent or
 * calls Theme.stateColor(s) without creating anything itself. Each getter forwards to the matching
 * Theme function. The properties are CONSTANT, so QML never waits for them to change.
 */
#pragma once

#include "ThemeColors.h"
#include "ThemeText.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvel {

// What QML reads as `Theme.accent`, `Theme.stateColor(s)`, `Theme.ago(iso)`: an attached object,
// so every view reaches the palette without a singleton.
class ThemeAttached : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor panelTint READ panelTint CONSTANT)
    Q_PROPERTY(QColor stickyTint READ stickyTint CONSTANT)
    Q_PROPERTY(QColor fieldFill READ fieldFill CONSTANT)
    Q_PROPERTY(QColor hoverFill READ hoverFill CONSTANT)
    Q_PROPERTY(QColor cardFill READ cardFill CONSTANT)
    Q_PROPERTY(QColor cardStroke READ cardStroke CONSTANT)

public:
    using QObject::QObject;
    QColor accent() const { return Theme::accent(); }
    QColor panelTint() const { return Theme::panelTint(); }
    QColor stickyTint() const { return Theme::stickyTint(); }
    QColor fieldFill() const { return Theme::fieldFill(); }
    QColor hoverFill() const { return Theme::hoverFill(); }
    QColor cardFill() const { return Theme::cardFill(); }
    QColor cardStroke() const { return Theme::cardStroke(); }

    Q_INVOKABLE QColor stateColor(const QString &state) const { return Theme::stateColor(state); }
};

class ThemeQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_UNCREATABLE("Theme is read through its attached properties")
    QML_ATTACHED(ThemeAttached)
public:
    // The engine asks for this when an object first uses Theme's attached properties; parenting
    // the new object to that object ties their lifetimes together.
    static ThemeAttached *qmlAttachedProperties(QObject *object) { return new ThemeAttached(object); }
};

} // namespace corvel

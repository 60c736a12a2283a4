/*
 * Test helper that shows one QML view from resources in a real window bound to a given AppState,
 * and lets tests find its items by object name, type text and save screenshots. The constructor
 * must end with ready true before the other calls are meaningful; find and findAll both walk the
 * item tree through collect.
 */
#pragma once

#include "AppState.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <memory>

// Loads one of the app's QML views into a real window with the given AppState.
class QmlHarness
{
public:
    QmlHarness(const QString &view, corvel::AppState *state, QSize size = {420, 640})
    {
        window = std::make_unique<QQuickView>();
        window->engine()->addImportPath(QStringLiteral("qrc:/"));
        // Initial properties are set before setSource, so the root object receives appState as it
        // is created.
        window->setInitialProperties({{"appState", QVariant::fromValue(state)}});
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->resize(size);
        window->setSource(QUrl(QStringLiteral("qrc:/Corvel/views/%1.qml").arg(view)));
        window->show();
        // ready needs both a loaded view and an exposed window; otherwise the QML errors are
        // logged.
        ready = window->status() == QQuickView::Ready && QTest::qWaitForWindowExposed(window.get());
        if (!ready)
            for (const QQmlError &error : window->errors())
                qWarning() << error.toString();
    }

    QQuickItem *root() const { return window->rootObject(); }

    // The first item with that object name in the window (delegates and popups included).
    QQuickItem *find(const QString &objectName) const
    {
        const QList<QQuickItem *> all = collect(window->contentItem(), objectName, false);
        // Unlike findAll, find also returns hidden items.
        return all.isEmpty() ? nullptr : all.first();
    }

    // Every visible item with that object name, in visual-tree order (top to bottom for stacks).
    QList<QQuickItem *> findAll(const QString &objectName) const
    {
        return collect(window->contentItem(), objectName, true);
    }

    static QList<QQuickItem *> collect(QQuickItem *item, const QString &objectName, bool visibleOnly)
    {
        QList<QQuickItem *> out;
        // An invisible item hides its whole subtree from findAll.
        if (visibleOnly && !item->isVisible())
            return out;
        if (item->objectName() == objectName)
            out.append(item);
        QList<QQuickItem *> children = item->childItems();
        // Stable sort by scene y, so siblings at the same height keep their child order.
        std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        for (QQuickItem *child : children)
            out.append(collect(child, objectName, visibleOnly));
        return out;
    }

    void type(const QString &text) const
    {
        for (const QChar c : text)
            QTest::keyClick(window.get(), c.toLatin1());
    }

    bool saveScreenshot(const QString &path) const { return window->grabWindow().save(path); }

    std::unique_ptr<QQuickView> window;
    bool ready = false;
};

#pragma once

#include <QQuickItem>
#include <QString>

#include <functional>

// Finds an item by objectName through the visual tree (Repeater and Loader
// children included, which QObject::findChild does not always reach).
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// The first item of that name that is on screen (visible, not transparent),
// else the first of that name at all: screens that keep two copies of a
// control for different layouts show only one of them.
inline QQuickItem *findShownItem(QQuickItem *root, const QString &name)
{
    QQuickItem *first = nullptr;
    std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == name) {
            if (item->isVisible() && item->opacity() > 0)
                return item;
            if (!first)
                first = item;
        }
        const auto children = item->childItems();
        for (QQuickItem *child : children)
            if (QQuickItem *found = walk(child))
                return found;
        return nullptr;
    };
    if (!root)
        return nullptr;
    QQuickItem *shown = walk(root);
    return shown ? shown : first;
}

// The first item through the visual tree that matches (depth first).
inline QQuickItem *findItemWhere(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    if (!root)
        return nullptr;
    if (matches(root))
        return root;
    const auto children = root->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findItemWhere(child, matches))
            return found;
    return nullptr;
}

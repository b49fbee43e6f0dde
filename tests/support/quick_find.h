#pragma once

#include <QQuickItem>
#include <QString>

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

#pragma once
// Finding and pressing controls as a screen reader does: through QAccessible, by role and
// name.

#include <QAccessible>
#include <QString>

// Depth first from a node: the first of a role and name.
inline QAccessibleInterface* findNode(QAccessibleInterface* node, QAccessible::Role role,
                                      const QString& name) {
    if (!node)
        return nullptr;
    if (node->role() == role && node->text(QAccessible::Name) == name)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface* found = findNode(node->child(i), role, name))
            return found;
    return nullptr;
}

// Presses the node; false when there is none or it has no actions.
inline bool pressNode(QAccessibleInterface* node) {
    if (!node || !node->actionInterface())
        return false;
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

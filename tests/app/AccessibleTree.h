#pragma once
// What a screen reader reads of the applications on an accessibility bus: the objects shown on the screen,
// found by role and name, where they are, and the text they hold.

#include <QDBusConnection>
#include <QRect>
#include <QString>
#include <functional>
#include <optional>

struct AccessibleObject {
    QString service;
    QString path;
    QString role;
    QString name;
    QRect extents;

    QPoint center() const { return extents.center(); }
};

class AccessibleTree {
public:
    explicit AccessibleTree(const QString& busAddress);
    ~AccessibleTree();
    AccessibleTree(const AccessibleTree&) = delete;
    AccessibleTree& operator=(const AccessibleTree&) = delete;

    // The first object on the screen of `role` (as the bus names roles: "push button", "table cell")
    // whose name is `name`, or begins with it when `prefix`.
    std::optional<AccessibleObject> find(const QString& role, const QString& name, bool prefix = false) const;
    // The whole text of a text field.
    QString text(const AccessibleObject& object) const;
    // The object on the screen that has the keyboard focus, as a screen reader is told of it.
    std::optional<AccessibleObject> focused() const;
    // Whether the application behind `object` answers a screen reader's question about it.
    bool answers(const AccessibleObject& object) const;

private:
    struct Ref {
        QString service;
        QString path;
    };
    QList<Ref> children(const Ref& ref) const;
    QString call(const Ref& ref, const QString& interface, const QString& method) const;
    bool hasState(const AccessibleObject& object, int state) const;
    std::optional<AccessibleObject> search(const Ref& ref,
                                           const std::function<bool(const AccessibleObject&)>& wanted,
                                           bool isApplication) const;

    QString m_name;
    QDBusConnection m_bus;
};

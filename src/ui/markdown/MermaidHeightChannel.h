#pragma once
// The object the diagram page reaches through the web channel to post its rendered height.

#include <QObject>
#include <QVariant>

class MermaidHeightChannel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void post(const QVariant& body) { emit posted(body); }

signals:
    void posted(const QVariant& body);
};

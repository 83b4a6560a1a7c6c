#pragma once
// One HTTP request as a loopback stand-in server received it.

#include <QByteArray>
#include <QString>
#include <map>

struct HttpRequest {
    QByteArray method;
    // The request target as sent, e.g. "/v1/messages?beta=true".
    QByteArray target;
    // Header names in lower case; a repeated header keeps its last value.
    std::map<QByteArray, QByteArray> headers;
    QByteArray body;

    QString path() const;  // the target without its query
    QString query() const; // the part after "?", or empty
    QByteArray header(const QByteArray& lowerCaseName) const;
    bool operator==(const HttpRequest&) const = default;
};

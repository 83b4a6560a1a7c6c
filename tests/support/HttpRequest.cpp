/*
 * Splits the target at its first "?", leaving later ones in the query; header() compares names
 * exactly, so "Content-Type" finds nothing where "content-type" does.
 */
#include "HttpRequest.h"

QString HttpRequest::path() const
{
    const qsizetype q = target.indexOf('?');
    return QString::fromUtf8(q < 0 ? target : target.left(q));
}

QString HttpRequest::query() const
{
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
}

QByteArray HttpRequest::header(const QByteArray& lowerCaseName) const
{
    const auto it = headers.find(lowerCaseName);
    return it == headers.end() ? QByteArray() : it->second;
}

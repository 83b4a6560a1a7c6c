#pragma once
// Turns a title into a file-name piece: spaces become "-", only letters, numbers, "-" and "_" stay.

#include <QString>

namespace FileNameSlug {
QString slug(const QString& title);
}

/*
 * Saves the named entries of the process environment, clears it and sets only the given variables.
 * The destructor clears again before restoring, so variables added in between disappear too.
 */
#include "IsolatedEnvironment.h"

#include <cstdlib>

extern char** environ;

IsolatedEnvironment::IsolatedEnvironment(const QMap<QString, QString>& variables)
{
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        // Only the first '=' splits an entry: X=a=b is saved as X with the value a=b.
        const qsizetype equals = text.indexOf('=');
        if (equals > 0)
            m_saved.emplace_back(text.left(equals), text.mid(equals + 1));
    }
    clearenv();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        qputenv(it.key().toUtf8().constData(), it.value().toUtf8());
}

IsolatedEnvironment::~IsolatedEnvironment()
{
    clearenv();
    for (const auto& [name, value] : m_saved)
        qputenv(name.constData(), value);
}

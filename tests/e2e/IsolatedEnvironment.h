#pragma once
// Replaces this process's whole environment for the life of the object and puts the old one back after.
// The session engine lays a session's variables over the application's own environment, so a test that
// drives it must make that environment as bare as the one a CLI run is recorded with.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <vector>

class IsolatedEnvironment {
public:
    explicit IsolatedEnvironment(const QMap<QString, QString>& variables);
    ~IsolatedEnvironment();
    IsolatedEnvironment(const IsolatedEnvironment&) = delete;
    IsolatedEnvironment& operator=(const IsolatedEnvironment&) = delete;

private:
    std::vector<std::pair<QByteArray, QByteArray>> m_saved;
};

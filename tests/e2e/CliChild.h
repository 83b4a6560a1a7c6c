#pragma once
// One real `claude` child in stream-json mode, driven record by record: a temporary home and project
// folder of its own, every output line kept as a parsed record, and helpers to write user messages and
// control answers. Used to check the stand-in backend against the real program.

#include "support/Wait.h"

#include <core/process/ChildProcess.h>

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CliChild : public QObject {
    Q_OBJECT
public:
    explicit CliChild(QObject* parent = nullptr);

    QString home() const { return m_root.path() + QStringLiteral("/home"); }
    QString project() const { return m_root.path() + QStringLiteral("/project"); }
    QString root() const { return m_root.path(); }

    // Starts `executable` in the project folder with the session arguments (and `extra` before the mode).
    // Called again after the child ended, it starts a new child in the same folders and forgets the
    // previous child's output.
    std::expected<void, QString> start(const QString& executable, quint16 backendPort,
                                       const QStringList& extra = {});
    // The same with the whole argument list given, as the application builds it.
    std::expected<void, QString> startWithArguments(const QString& executable, quint16 backendPort,
                                                    const QStringList& arguments);
    // Writes one record; a line feed is added when `line` lacks one.
    void sendLine(const QString& line);
    // The user record as the application encodes it.
    void sendUser(const QString& text);
    void closeStdin();
    void terminate();
    qint64 processId() const;

    const std::vector<QJsonObject>& records() const { return m_records; }
    // Every line printed on standard output, in order.
    const QStringList& lines() const { return m_lines; }
    const QStringList& errorLines() const { return m_errorLines; }
    // Lines that were not JSON objects.
    const QStringList& undecoded() const { return m_undecoded; }
    std::vector<QJsonObject> recordsOf(const QString& type, const QString& subtype = {}) const;
    // Waits until `count` records satisfy `match`; returns the last of them.
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject&)>& match, int count = 1,
                                       int timeoutMs = TestWait::childTimeoutMs);
    std::optional<QJsonObject> waitForType(const QString& type, const QString& subtype = {}, int count = 1,
                                           int timeoutMs = TestWait::childTimeoutMs);
    bool waitForExit(int timeoutMs = TestWait::childTimeoutMs);
    bool hasExited() const { return m_exit.has_value(); }
    const std::optional<ChildProcess::Exit>& exit() const { return m_exit; }

private:
    QTemporaryDir m_root;
    std::unique_ptr<ChildProcess> m_child;
    std::vector<QJsonObject> m_records;
    QStringList m_lines;
    QStringList m_errorLines;
    QStringList m_undecoded;
    std::optional<ChildProcess::Exit> m_exit;
};

#pragma once
// Collects what the code under test writes to Qt's log while it lives, from any thread.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <mutex>

class LogCapture {
public:
    // With a filter, lines() gives only the lines that contain it.
    explicit LogCapture(QString filter = {}) : m_filter(std::move(filter))
    {
        {
            const std::lock_guard lock(s_mutex);
            s_lines.clear();
        }
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            const std::lock_guard lock(s_mutex);
            s_lines.append(text);
        });
    }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList lines() const
    {
        const std::lock_guard lock(s_mutex);
        return m_filter.isEmpty() ? s_lines : s_lines.filter(m_filter);
    }

private:
    static inline std::mutex s_mutex;
    static inline QStringList s_lines;
    QString m_filter;
    QtMessageHandler m_previous = nullptr;
};

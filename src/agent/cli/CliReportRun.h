#pragma once
// One short report run of `claude` (the context and usage reports): run to its end with standard input
// from the null device, a 20-second watchdog on the clock that keeps counting during sleep, and the
// output handed back once the child has exited. Never touches a session's own child.

#include <QFuture>
#include <QMap>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <expected>
#include <memory>
#include <optional>

class ChildProcess;
class QTimer;

class CliReportRun : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        notInstalled, // no executable
        launch,       // the child could not be started
        timedOut,     // ended by the watchdog without printing anything
        failed,       // ended with a non-zero status without printing anything, before the watchdog
    };

    struct Request {
        std::optional<QString> executable;
        QStringList arguments;
        QMap<QString, QString> environment; // the child's whole environment
        QString workingDirectory;
    };

    using Result = std::expected<QString, Failure>;

    // A run still going when the application ends is cancelled: its future finishes, and nothing leaks.
    ~CliReportRun() override;

    static constexpr qint64 kWatchdogMs = 20000;
    // How often the watchdog looks at the clock; a timer alone would not count time asleep.
    static constexpr int kWatchdogPollMs = 250;

    // Starts the run on the calling thread's event loop; the future completes there.
    static QFuture<Result> start(const Request& request);

    // The same, with the failure told in `F`, a caller's failure type that has these four cases.
    template <typename F> static QFuture<std::expected<QString, F>> startAs(const Request& request)
    {
        return start(request).then([](const Result& result) -> std::expected<QString, F> {
            if (result)
                return *result;
            switch (result.error()) {
            case Failure::notInstalled:
                return std::unexpected(F::notInstalled);
            case Failure::launch:
                return std::unexpected(F::launch);
            case Failure::timedOut:
                return std::unexpected(F::timedOut);
            case Failure::failed:
                break;
            }
            return std::unexpected(F::failed);
        });
    }

private:
    explicit CliReportRun(QObject* parent);
    void begin(const Request& request);
    void checkWatchdog();
    void complete(const Result& result);

    std::unique_ptr<QPromise<Result>> m_promise;
    ChildProcess* m_child = nullptr;
    QTimer* m_watchdog = nullptr;
    qint64 m_startedAt = 0;
    bool m_watchdogFired = false;
    QString m_output;
    bool m_printed = false;
};

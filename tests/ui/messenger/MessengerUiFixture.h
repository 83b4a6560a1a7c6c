#pragma once
// A controller in a temporary home whose Slack and Telegram point at the stand-ins on 127.0.0.1, for the
// messenger setup views. Secrets and the whitelist are laid out before the controller is made.

#include <core/audit/AuditLogger.h>
#include <runtime/Runtime.h>

#include "support/FakeTelegramServer.h"
#include "support/SlackStandIn.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QString>
#include <memory>

class QWidget;

class MessengerUiFixture {
public:
    explicit MessengerUiFixture(const QByteArray& secrets = {}, const QByteArray& whitelist = "{}");
    ~MessengerUiFixture();

    QString statePath(const QString& name) const;
    std::optional<QString> secret(const QString& key) const;
    // Saves `widget` as <name>.png into the folder named by VORN_SNAPSHOT_DIR, when set, for a look by eye.
    static void snapshot(QWidget* widget, const QString& name);

    TempHome home;
    SlackStandIn slack;
    FakeTelegramServer telegram;
    std::unique_ptr<AuditLogger> logger;
    std::unique_ptr<Runtime> runtime;
};

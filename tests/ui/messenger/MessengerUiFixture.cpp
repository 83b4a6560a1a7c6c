#include "MessengerUiFixture.h"

#include <core/secrets/EnvFileSecretStore.h>
#include <core/storage/AppPaths.h>

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

MessengerUiFixture::MessengerUiFixture(const QByteArray& secrets, const QByteArray& whitelist)
{
    slack.greetConnections(true);
    home.setEnv("VORN_SLACK_API_URL", slack.apiUrl().toString().toUtf8());
    home.setEnv("VORN_TELEGRAM_API_URL", telegram.endpoint().toString().toUtf8());
    home.setEnv("VORN_SECRETS_FILE", std::nullopt);
    QDir().mkpath(AppPaths::appSupportDir());
    for (const auto& [name, contents] :
         {std::pair{u"secrets.env"_s, secrets}, std::pair{u"whitelist.json"_s, whitelist},
          std::pair{u"projects.json"_s, QByteArray("[]")}}) {
        QFile file(statePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
    }
    logger = std::make_unique<AuditLogger>(statePath(u"audit.log"_s));
    // Built but not started: a test that needs it running calls start() itself.
    runtime =
        std::make_unique<Runtime>(*logger, statePath(u"projects.json"_s), statePath(u"schedules.json"_s),
                                  statePath(u"rate-limits.json"_s), statePath(u"accounts.json"_s));
}

MessengerUiFixture::~MessengerUiFixture()
{
    runtime->stop();
    // Destroyed by hand, not left to member destruction, so that the event loop can still turn
    // once afterwards.
    runtime.reset();
    TestWait::spin(20);
}

QString MessengerUiFixture::statePath(const QString& name) const
{
    return QDir(AppPaths::appSupportDir()).filePath(name);
}

std::optional<QString> MessengerUiFixture::secret(const QString& key) const
{
    // As the file holds it, once what was asked is written: the secrets are written off the main thread.
    EXPECT_TRUE(TestWait::stateWritten());
    // A new store for each call reads the file, not the runtime's memory.
    return EnvFileSecretStore(statePath(u"secrets.env"_s)).read(key);
}

void MessengerUiFixture::snapshot(QWidget* widget, const QString& name)
{
    const QByteArray dir = qgetenv("VORN_SNAPSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Layouts settle and queued shows happen in the event loop, as they would before the screen draws.
    EXPECT_TRUE(TestWait::laidOut(widget)) << name.toStdString();
    // With the folder /tmp/shots and the name "slack", this writes /tmp/shots/slack.png.
    widget->grab().save(QString::fromUtf8(dir) + u'/' + name + u".png"_s);
}

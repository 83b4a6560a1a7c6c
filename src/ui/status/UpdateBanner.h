#pragma once
// The announcement of a new version of the application: the version, whether it is downloaded, a link to
// the change log and the install; every action is the host's.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

class UpdateBanner : public QWidget {
    Q_OBJECT
public:
    UpdateBanner(const QString& version, bool downloaded, std::function<void()> onWhatsNew,
                 std::function<void()> onInstall, std::function<void()> onDismiss, QWidget* parent = nullptr);

    static QString versionLine(const QString& version, bool downloaded);

    QLabel* versionLabel() const { return m_version; }
    QToolButton* closeButton() const { return m_close; }
    QPushButton* whatsNewButton() const { return m_whatsNew; }
    QPushButton* installButton() const { return m_install; }

private:
    QLabel* m_version;
    QToolButton* m_close;
    QPushButton* m_whatsNew;
    QPushButton* m_install;
};

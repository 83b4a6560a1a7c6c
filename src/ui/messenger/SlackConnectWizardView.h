#pragma once
// The Slack connect wizard's sheet: how the app is obtained, the two tokens checked against Slack, the
// user's own account picked from the workspace, then save and connect. All state lives in its model.

#include "ConnectWizardFrame.h"

#include <runtime/SlackConnectWizardModel.h>

#include <QUrl>
#include <functional>

class PickerSection;
class QLabel;
class QLineEdit;
class QPushButton;
class MessengerBridge;
class UnopenedNote;
class ValidationLabel;

class SlackConnectWizardView : public ConnectWizardFrame {
    Q_OBJECT
public:
    // True when a browser took the page.
    using LinkOpener = std::function<bool(const QUrl&)>;

    explicit SlackConnectWizardView(MessengerBridge* bridge, QWidget* parent = nullptr);

    SlackConnectWizardModel& model() { return *m_model; }
    // Web pages open in the default browser; tests record them instead.
    void setLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }

    // What "관리자에게 보낼 요청문 복사" puts before the manifest.
    static QString adminRequestText();
    // Slack's app list page ("https://api.slack.com/apps").
    static QUrl appListURL();

private:
    QWidget* createAppStep();
    QWidget* modeButton(SlackConnectWizardModel::Mode mode, const QString& title, const QString& subtitle);
    QWidget* selfCreateGuide();
    QWidget* adminProvidedGuide();
    QWidget* botTokenStep();
    QWidget* appTokenStep();
    QWidget* whitelistStep();
    QWidget* doneStep();
    // Opens the page in the browser, or, when none could be opened, shows its address in `note` to copy.
    void openPage(const QUrl& url, UnopenedNote* note);
    void refresh();
    void stepShown(SlackConnectWizardModel::Step step);
    void finish();

    SlackConnectWizardModel* m_model;
    LinkOpener m_openLink;
    SlackConnectWizardModel::Step m_shownStep = SlackConnectWizardModel::Step::createApp;
    // The running load was started by showing the people step (a retry is not tied to the step).
    bool m_loadOfStep = false;

    QList<std::pair<SlackConnectWizardModel::Mode, QWidget*>> m_modeFrames;
    QLabel* m_noModeHint = nullptr;
    QWidget* m_selfGuide = nullptr;
    QWidget* m_adminGuide = nullptr;
    QLabel* m_botSubtitle = nullptr;
    QLineEdit* m_botField = nullptr;
    QPushButton* m_botCheck = nullptr;
    ValidationLabel* m_botLabel = nullptr;
    QLabel* m_appSubtitle = nullptr;
    QWidget* m_manifestNote = nullptr;
    QLineEdit* m_appField = nullptr;
    QPushButton* m_appCheck = nullptr;
    ValidationLabel* m_appLabel = nullptr;
    QWidget* m_loadingRow = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorText = nullptr;
    QWidget* m_emptyBox = nullptr;
    PickerSection* m_picker = nullptr;
    QWidget* m_workspaceLine = nullptr;
    QLabel* m_workspaceText = nullptr;
    QLabel* m_allowedText = nullptr;
};

#pragma once
// The general settings pane: the language agents must answer in, keeping the computer awake while agent
// sessions run, and what the daily version ping sends, or that it sends nothing while no address is set.

#include <QWidget>
#include <functional>

class KeepAwakeController;
class Preferences;
class QCheckBox;
class QComboBox;
class QLabel;

class GeneralSettingsView : public QWidget {
    Q_OBJECT
public:
    GeneralSettingsView(Preferences& preferences, KeepAwakeController& keepAwake, QWidget* parent = nullptr);
    // The pane's own size; the settings window takes it on this pane's tab, and the content scrolls when
    // the screen leaves less.
    QSize sizeHint() const override { return {540, 430}; }

    // Picker order: the label shown and the raw value stored.
    static QList<std::pair<QString, QString>> languageOptions();

    QComboBox* languagePicker() const { return m_language; }
    QCheckBox* keepAwakeToggle() const { return m_keepAwake; }
    // Says why keep-awake cannot work on this computer; hidden while it can.
    QLabel* keepAwakeProblem() const { return m_keepAwakeProblem; }
    // The version ping section's texts, in order.
    QStringList versionPingNotes() const;

    // A choice that could not be saved: the audit text, what the user is told and the reason. The control
    // goes back to the stored value either way.
    std::function<void(const QString& auditText, const QString& userText, const QString& reason)>
        reportSaveFailure;

private:
    void chooseLanguage(const QString& raw);
    void chooseKeepAwake(bool on);
    void showStoredValues();
    void showVersionPing();

    Preferences& m_preferences;
    KeepAwakeController& m_keepAwakeController;
    QComboBox* m_language;
    QCheckBox* m_keepAwake;
    QLabel* m_keepAwakeProblem;
    QList<QLabel*> m_pingNotes;
};

#pragma once
// The sheet in which one recurring run is created or changed: a form over the editor state with the
// consequences of each choice spelled out, and Cancel / Save. It stores nothing; Save hands the entry back.

#include <runtime/schedules/ScheduleEditorState.h>

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class Preferences;

class ScheduleEditorSheet : public QDialog {
    Q_OBJECT
public:
    // `home` is the folder whose CLI settings hold the global allow rules.
    ScheduleEditorSheet(ScheduleEntry entry, QStringList aliases, QList<ScheduleEntry> siblings,
                        Preferences& preferences, const QString& home, QWidget* parent = nullptr);

    std::function<void()> onCancel;
    // Whether the entry was saved; the sheet stays open with the user's input when it was not.
    std::function<bool(const ScheduleEntry&)> onSave;

    const ScheduleEditorState& state() const { return m_state; }
    bool showsAdvanced() const;

    static constexpr auto showsAdvancedKey = "schedule.editor.showsAdvanced";
    // The after-run source picker's item for a saved source that no longer exists.
    static inline const QString missingSourceLabel = QStringLiteral("(목록에 없는 작업)");
    // "Inline Markdown": runs between "**" bold, between backticks code; the rest shown literally.
    static QString inlineMarkdownHtml(const QString& text);

protected:
    void reject() override;

private:
    QWidget* buildForm();
    QWidget* nameSection();
    QWidget* promptSection();
    QWidget* whenSection();
    QWidget* kindRow();
    QWidget* hoursRow();
    QWidget* weekdayRow();
    QWidget* clockRow();
    QWidget* zoneRow();
    QWidget* howToRunSection();
    QWidget* pickUpSection();
    QWidget* advancedSwitchSection();
    QWidget* budgetSection();
    QWidget* toolsSection();
    QWidget* runSection();
    QWidget* eventTriggerControls();
    void refresh();
    void save();

    ScheduleEditorState m_state;
    QStringList m_aliases;
    QList<ScheduleEntry> m_siblings;
    Preferences& m_preferences;
    bool m_refreshing = false;

    QLineEdit* m_name = nullptr;
    QComboBox* m_kind = nullptr;
    QWidget* m_hoursRow = nullptr;
    QSpinBox* m_hours = nullptr;
    QLabel* m_hoursLabel = nullptr;
    QWidget* m_eventControls = nullptr;
    QWidget* m_weekdayRow = nullptr;
    QWidget* m_clockRow = nullptr;
    QWidget* m_zoneRow = nullptr;
    QComboBox* m_zone = nullptr;
    QLabel* m_zoneCaption = nullptr;
    QLabel* m_capLabel = nullptr;
    QLabel* m_failureLoopWarning = nullptr;
    QLabel* m_sourceMissingWarning = nullptr;
    QLabel* m_permissionCaption = nullptr;
    QLabel* m_globalAllow = nullptr;
    QWidget* m_remoteOn = nullptr;
    QLabel* m_remoteOff = nullptr;
    QCheckBox* m_advancedSwitch = nullptr;
    QLabel* m_advancedCaption = nullptr;
    QGroupBox* m_budgetSection = nullptr;
    QGroupBox* m_toolsSection = nullptr;
    QLabel* m_budgetCaption = nullptr;
    QLabel* m_fallbackCaption = nullptr;
    QLabel* m_remoteFallbackWarning = nullptr;
    QLabel* m_toolsCaption = nullptr;
    QLabel* m_shellWarning = nullptr;
    QCheckBox* m_enabled = nullptr;
    QLabel* m_enabledCaption = nullptr;
    QPushButton* m_save = nullptr;
};

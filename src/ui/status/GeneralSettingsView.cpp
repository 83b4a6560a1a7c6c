#include "GeneralSettingsView.h"

#include "StatusWidgets.h"

#include <core/outreach/VersionPing.h>
#include <core/prefs/AnswerLanguage.h>
#include <core/prefs/KeepAwakeController.h>
#include <core/prefs/Preferences.h>
#include <core/text/KoreanParticle.h>
#include <ui/kit/ScrollingForm.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;

namespace {

QLabel* note(const QString& text)
{
    return StatusWidgets::text(text, FontRole::caption, TintRole::secondary, true);
}

} // namespace

GeneralSettingsView::GeneralSettingsView(Preferences& preferences, KeepAwakeController& keepAwake,
                                         QWidget* parent)
    : QWidget(parent), m_preferences(preferences), m_keepAwakeController(keepAwake)
{
    setWindowTitle(u"Settings"_s);
    // The pane keeps its size; what does not fit in it scrolls.
    QVBoxLayout* column = ScrollingForm::fill(this, QMargins(20, 16, 20, 16), 14);

    auto* languageRow = new QWidget(this);
    auto* languageLayout = new QHBoxLayout(languageRow);
    languageLayout->setContentsMargins(0, 0, 0, 0);
    auto* languageLabel = new QLabel(u"답변 언어"_s, languageRow);
    languageLayout->addWidget(languageLabel);
    languageLayout->addStretch(1);
    m_language = new QComboBox(languageRow);
    // The label names the drop-down for assistive technology.
    languageLabel->setBuddy(m_language);
    for (const auto& [label, raw] : languageOptions())
        m_language->addItem(label, raw);
    languageLayout->addWidget(m_language);
    column->addWidget(StatusWidgets::formSection(
        StatusWidgets::formHeader(u"언어"_s),
        {languageRow,
         note(
             u"에이전트가 답할 언어를 강제합니다 — 시스템 프롬프트에 실어 CLAUDE.md의 언어 규칙(참고 "
             u"맥락)보다 강하게 "
             u"적용됩니다. 모든 세션(로컬·원격·큐)에 다음 실행부터 반영. ‘자동’은 강제하지 않습니다(모델 자율)."_s)},
        {}, this));

    m_keepAwake = new QCheckBox(u"세션 실행 중 컴퓨터 절전 방지 (Keep Awake)"_s, this);
    // Why the switch cannot be on here, when nothing on this computer holds idle sleep off.
    m_keepAwakeProblem = StatusWidgets::text({}, FontRole::caption, TintRole::orange, true);
    column->addWidget(StatusWidgets::formSection(
        StatusWidgets::formHeader(u"전원"_s),
        {m_keepAwake, m_keepAwakeProblem,
         note(u"인앱 에이전트 세션이 하나라도 실행 중인 동안 컴퓨터가 유휴 절전에 들지 않게 합니다. 모든 "
              u"세션이 끝나면 자동으로 해제됩니다."_s)},
        {}, this));

    m_pingNotes = {note({}), note({}), note({})};
    column->addWidget(StatusWidgets::formSection(StatusWidgets::formHeader(u"버전 알리기"_s),
                                                 {m_pingNotes.at(0), m_pingNotes.at(1), m_pingNotes.at(2)},
                                                 {}, this));
    column->addStretch(1);

    showStoredValues();
    showVersionPing();
    connect(m_language, &QComboBox::activated, this,
            [this](int index) { chooseLanguage(m_language->itemData(index).toString()); });
    connect(m_keepAwake, &QCheckBox::toggled, this, &GeneralSettingsView::chooseKeepAwake);
    connect(&m_keepAwakeController, &KeepAwakeController::availabilityChanged, this,
            &GeneralSettingsView::showStoredValues);
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == AnswerLanguage::preferenceKey() || key == KeepAwakeController::preferenceKey())
            showStoredValues();
        if (key == VersionPing::endpointKey())
            showVersionPing();
    });
}

QList<std::pair<QString, QString>> GeneralSettingsView::languageOptions()
{
    return {{u"자동 (강제 안 함)"_s, u"auto"_s},
            {u"한국어"_s, u"korean"_s},
            {u"English"_s, u"english"_s},
            {u"日本語"_s, u"japanese"_s},
            {u"中文"_s, u"chinese"_s}};
}

namespace {

QString languageLabel(const QString& raw)
{
    for (const auto& [label, value] : GeneralSettingsView::languageOptions())
        if (value == raw)
            return label;
    return raw;
}

} // namespace

void GeneralSettingsView::chooseLanguage(const QString& raw)
{
    // Told once the write is decided; the picker follows the stored value through `changed`. The settings
    // window may have closed by then, and the failure is told all the same.
    Preferences& preferences = m_preferences;
    m_preferences.setString(
        AnswerLanguage::preferenceKey(), raw,
        [&preferences, raw, report = reportSaveFailure](const StateFileWriter::Outcome& failure) {
            if (!failure || !report)
                return;
            const QString inForce = languageLabel(AnswerLanguage::current(preferences).rawValue());
            report(u"preference save failed: "_s + AnswerLanguage::preferenceKey() + u"="_s + raw + u" — "_s,
                   u"답변 언어 "_s +
                       KoreanParticle::join(u"‘"_s + languageLabel(raw) + u"’"_s,
                                            KoreanParticle::Particle::reul) +
                       u" "_s + QFileInfo(preferences.filePath()).fileName() +
                       u"에 저장하지 못해 바꾸지 않았습니다. 지금 적용되는 답변 언어는 ‘"_s + inForce +
                       u"’입니다."_s,
                   failure->message);
        });
}

void GeneralSettingsView::chooseKeepAwake(bool on)
{
    if (on == m_preferences.boolean(KeepAwakeController::preferenceKey(), false))
        return;
    // The controller follows the stored value through `changed`, and so does the box.
    m_preferences.setBoolean(KeepAwakeController::preferenceKey(), on,
                             [on, label = m_keepAwake->text(),
                              file = QFileInfo(m_preferences.filePath()).fileName(),
                              report = reportSaveFailure](const StateFileWriter::Outcome& failure) {
                                 if (!failure || !report)
                                     return;
                                 report(u"preference save failed: "_s + KeepAwakeController::preferenceKey() +
                                            u"="_s + (on ? u"true"_s : u"false"_s) + u" — "_s,
                                        u"‘"_s + label + u"’ 설정을 "_s + file + u"에 저장하지 못해 "_s +
                                            (on ? u"켜지 않았습니다."_s : u"끄지 않았습니다."_s),
                                        failure->message);
                             });
}

QStringList GeneralSettingsView::versionPingNotes() const
{
    QStringList texts;
    for (const QLabel* label : m_pingNotes)
        texts << label->text();
    return texts;
}

void GeneralSettingsView::showVersionPing()
{
    // Nothing leaves the machine until an address is configured: the pane says so rather than promise a
    // ping that is never sent.
    const QString five = u"무작위 설치 번호 · 앱 버전 · 커널 버전 · 아키텍처 · 그날 사용 여부(예/아니오)"_s;
    const QString never = u"보내지 않습니다: 어떤 기능을 썼는지 · 파일 경로 · 이슈 제목 · 프롬프트 · 계정 · "
                          u"시각. 사용 기록은 이 기계 밖으로 나가지 않습니다."_s;
    const QString variable = QString::fromLatin1(VersionPing::endpointEnvironmentVariable());
    if (const std::optional<QUrl> endpoint = VersionPing::configuredEndpoint(m_preferences)) {
        m_pingNotes.at(0)->setText(u"앱이 하루 한 번(그날 실제로 사용하면 두 번) "_s + endpoint->host() +
                                   u"에 다섯 가지를 보냅니다 — "_s + five + u"."_s);
        m_pingNotes.at(1)->setText(never);
        m_pingNotes.at(2)->setText(u"보낼 주소("_s + variable + u")를 지우면 더는 보내지 않습니다."_s);
        return;
    }
    m_pingNotes.at(0)->setText(u"보낼 주소가 설정돼 있지 않아 아무것도 보내지 않습니다."_s);
    m_pingNotes.at(1)->setText(
        u"주소("_s + variable +
        u")를 설정하면 하루 한 번(그날 실제로 사용하면 두 번) 다섯 가지를 보냅니다 — "_s + five + u"."_s);
    m_pingNotes.at(2)->setText(never);
}

void GeneralSettingsView::showStoredValues()
{
    const QSignalBlocker languageQuiet(m_language);
    const QSignalBlocker toggleQuiet(m_keepAwake);
    // A stored text that names no language leaves the picker without a selection.
    m_language->setCurrentIndex(
        m_language->findData(m_preferences.string(AnswerLanguage::preferenceKey(), u"auto"_s)));
    // The switch shows what is in force: off, and not to be turned on, where nothing can hold idle sleep
    // off; the stored choice stays for a computer where something can.
    const std::optional<QString>& unavailable = m_keepAwakeController.unavailableReason();
    m_keepAwake->setChecked(!unavailable &&
                            m_preferences.boolean(KeepAwakeController::preferenceKey(), false));
    m_keepAwake->setEnabled(!unavailable);
    m_keepAwakeProblem->setText(unavailable.value_or(QString()));
    m_keepAwakeProblem->setVisible(unavailable.has_value());
}

/*
 * Builds and runs the sheet that edits one schedule entry. The constructor loads the entry's rule
 * into m_state, builds the sections once and calls refresh(). From then on the controls write
 * their values into m_state and call refresh(), which derives captions, warnings, visible rows and
 * the Save button from it. The edited entry leaves the sheet only through save(), which hands it
 * to onSave; the advanced switch is a preference and is stored at once. The sections must be built
 * before refresh() gets past its first test, because it uses the widgets they store.
 */
#include "ui/schedules/ScheduleEditorSheet.h"

#include "ui/schedules/ScheduleRow.h"

#include <agent/options/AgentEffort.h>
#include <agent/options/AgentPermissionMode.h>
#include <agent/options/ClaudeModel.h>
#include <agent/options/GlobalAllowNotice.h>
#include <agent/options/UnsupervisedToolDenylist.h>
#include <core/prefs/Preferences.h>
#include <core/text/KoreanParticle.h>
#include <runtime/schedules/ScheduleJson.h>
#include <runtime/schedules/ScheduleRule.h>
#include <ui/kit/AccessibleControls.h>
#include <ui/kit/PasteSafeEditor.h>
#include <ui/kit/ScreenFit.h>
#include <ui/kit/ScrollingForm.h>
#include <ui/kit/SymbolIcon.h>
#include <ui/kit/ViewStyle.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;
using RuleKind = ScheduleEditorState::RuleKind;
using Meridiem = ScheduleEditorState::Meridiem;

namespace {

// The outside AI service's code page, where a Remote Control session is picked up.
const QString codePageURL = u"https://claude.ai/code"_s;
// The bare host name, for use inside a sentence where a Korean particle is joined to it.
const QString serviceHost = u"claude.ai"_s;

// The label stays in rich text mode, so whoever changes its text later must pass it through
// inlineMarkdownHtml() as well, as refresh() does; a raw "<" would be read as a tag. The label has
// no parent until a layout takes it.
QLabel* caption(const QString& markdown, FontRole font = FontRole::caption2,
                TintRole tint = TintRole::secondary)
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    label->setFont(ViewStyle::font(font));
    label->setText(ScheduleEditorSheet::inlineMarkdownHtml(markdown));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(tint));
    label->setPalette(palette);
    return label;
}

// A caption with a leading symbol; the symbol, colour and text change with the state.
void setSymbolCaption(QLabel* label, const QString& symbol, TintRole tint, FontRole font,
                      const QString& markdown)
{
    const QFont f = ViewStyle::font(font);
    label->setFont(f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ViewStyle::tint(tint));
    label->setPalette(palette);
    QString html;
    // An empty or unknown symbol name leaves the image part empty, and the caption is text alone.
    if (!symbol.isEmpty() && SymbolIcon::has(symbol)) {
        // The size is in layout pixels: a font 16 pixels high gives 14. The pixmap may be denser
        // on a high-DPI screen, so the tag below states width and height to keep the picture at
        // this size in the line.
        const int size = QFontMetrics(f).height() - 2;
        const QPixmap pixmap =
            SymbolIcon::pixmap(symbol, ViewStyle::tint(tint), size, label->devicePixelRatioF());
        const QString name = u"symbol:"_s + symbol + u":"_s + QString::number(int(tint));
        label->setProperty("symbolName", name);
        // QLabel resolves images through its document's resources; a data URL needs no registration.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixmap.save(&buffer, "PNG");
        html = u"<img src=\"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64()) +
               u"\" width=\""_s + QString::number(size) + u"\" height=\""_s + QString::number(size) +
               u"\" style=\"vertical-align: middle\">&nbsp;"_s;
    }
    const QString text = ScheduleEditorSheet::inlineMarkdownHtml(markdown);
    label->setText(html + text);
    // Read without the symbol, which a screen reader would otherwise announce as an object character.
    label->setAccessibleName(QTextDocumentFragment::fromHtml(text).toPlainText());
}

// Sets what stays the same for the label's life, rich text and wrapping, and leaves the rest to
// setSymbolCaption(). Captions that depend on the state are made with an empty symbol and text,
// and refresh() fills them by calling setSymbolCaption() on the same label.
QLabel* symbolCaption(const QString& symbol, TintRole tint, FontRole font, const QString& markdown)
{
    auto* label = new QLabel;
    label->setWordWrap(true);
    label->setTextFormat(Qt::RichText);
    setSymbolCaption(label, symbol, tint, font, markdown);
    return label;
}

// Returns the box and, through body, the layout that the box owns; the caller fills that layout.
// An empty title gives a box without a heading.
QGroupBox* section(const QString& title, QVBoxLayout** body)
{
    auto* box = new QGroupBox(title);
    *body = new QVBoxLayout(box);
    (*body)->setSpacing(6);
    return box;
}

// The row becomes the parent of both title and control, so hiding the row hides both. refresh()
// relies on this for the weekday and time zone rows. An empty title leaves the control alone at
// the right edge.
QWidget* titledRow(const QString& title, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!title.isEmpty()) {
        auto* label = new QLabel(title);
        // The title names the control for assistive technology.
        label->setBuddy(control);
        layout->addWidget(label);
    }
    layout->addStretch(1);
    layout->addWidget(control);
    return row;
}

// Pads with a zero to two places: 5 gives "05" and 42 stays "42".
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The style hint steers the choice of a substitute where no family named "monospace" is installed.
QFont monospaceFont()
{
    QFont mono = ViewStyle::font(FontRole::body);
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(u"monospace"_s);
    return mono;
}

} // namespace

// Turns the two markers the captions use, ** for bold and a backtick for code, into HTML and
// escapes everything else. Each marker flips its flag and writes the opening or closing tag.
// Inside code ** is plain text: "**a<`b**`" gives "<b>a&lt;<code>b**</code></b>", where the last
// tag comes from the closing step after the loop.
QString ScheduleEditorSheet::inlineMarkdownHtml(const QString& text)
{
    QString html;
    bool bold = false;
    bool code = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // mid() returns a single character at the end of the text, so a lone last asterisk is kept
        // as text and nothing is read past the end.
        if (!code && text.mid(i, 2) == u"**"_s) {
            html += bold ? u"</b>"_s : u"<b>"_s;
            bold = !bold;
            // Together with the loop's own step this passes both asterisks.
            ++i;
        } else if (text[i] == u'`') {
            html += code ? u"</code>"_s : u"<code>"_s;
            code = !code;
        } else {
            html += QString(text[i]).toHtmlEscaped();
        }
    }
    // A marker left open still gets its closing tag. Bold cannot start inside code, so if both are
    // open the code is the inner one and has to close first for the tags to nest.
    if (code)
        html += u"</code>"_s;
    if (bold)
        html += u"</b>"_s;
    return html;
}

// The entry, project names and siblings are the sheet's own copies, so a cancelled edit leaves the
// caller's data alone. The preferences are held by reference and must outlive the sheet.
ScheduleEditorSheet::ScheduleEditorSheet(ScheduleEntry entry, QStringList aliases,
                                         QList<ScheduleEntry> siblings, Preferences& preferences,
                                         const QString& home, QWidget* parent)
    : QDialog(parent), m_state(std::move(entry)), m_aliases(std::move(aliases)),
      m_siblings(std::move(siblings)), m_preferences(preferences)
{
    // Has to come before buildForm(): the section builders read the kind, hours, weekday, clock
    // time and zone from m_state as the controls' first values.
    m_state.loadRule(home);
    setWindowTitle(u"반복 작업 편집"_s);
    setFixedSize(560, 640);
    ScreenFit::fitSheet(*this);
    setWindowModality(Qt::WindowModal);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ScrollingForm::make(buildForm()), 1);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->addStretch(1);
    auto* cancel = new QPushButton(u"취소"_s);
    // Dialog buttons are auto-default, and a focused one takes Return for itself. Turning this off
    // on Cancel leaves Return to Save.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &ScheduleEditorSheet::reject);
    m_save = new QPushButton(u"저장"_s);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &ScheduleEditorSheet::save);
    bar->addWidget(cancel);
    bar->addWidget(m_save);
    layout->addLayout(bar);

    // Closes the loop for the advanced switch, whose handler only stores the preference; the
    // change comes back here and redraws the form. A change made elsewhere while the sheet is open
    // takes the same path.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(showsAdvancedKey))
            refresh();
    });
    // The first pass, made once all sections and m_save exist. It fills the captions that were
    // built empty and hides the rows that the loaded rule does not use.
    refresh();
    // The sheet opens on its first field, not on the area that scrolls the form.
    m_name->setFocus();
}

// Reads the preference afresh at each call, so the sheet keeps no copy that could fall behind. The
// advanced part is closed by default.
bool ScheduleEditorSheet::showsAdvanced() const
{
    return m_preferences.boolean(QString::fromLatin1(showsAdvancedKey), false);
}

// The Cancel button and the Escape key both end here, so onCancel runs for either. It runs while
// the dialog is still open, and it may be unset.
void ScheduleEditorSheet::reject()
{
    if (onCancel)
        onCancel();
    QDialog::reject();
}

// Tests, hands over, then closes, in that order. When onSave returns false the sheet stays open
// with the edits in place, so the user can try again or cancel. With no onSave set, the dialog is
// simply accepted.
void ScheduleEditorSheet::save()
{
    // The button is disabled in this case too; the test here keeps the rule for a call that does
    // not come from the button.
    if (!m_state.canSave())
        return;
    if (onSave && !onSave(m_state.applied()))
        return;
    QDialog::accept();
}

// The order of the calls is the order on screen. The builders also store the widgets that
// refresh() changes later, so a section left out here would leave refresh() without its widgets.
QWidget* ScheduleEditorSheet::buildForm()
{
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setSpacing(12);
    column->setContentsMargins(16, 12, 16, 12);
    column->addWidget(nameSection());
    column->addWidget(promptSection());
    column->addWidget(whenSection());
    column->addWidget(howToRunSection());
    column->addWidget(pickUpSection());
    column->addWidget(advancedSwitchSection());
    column->addWidget(budgetSection());
    column->addWidget(toolsSection());
    column->addWidget(runSection());
    // Takes up spare height at the bottom, so hiding sections does not spread the others apart.
    column->addStretch(1);
    return form;
}

// Name and project.
QWidget* ScheduleEditorSheet::nameSection()
{
    QVBoxLayout* body = nullptr;
    auto* box = section(QString(), &body);
    auto* fields = new QFormLayout;
    // The first value goes in before the handler is connected, here and in the other builders.
    // Filling the form therefore neither writes to m_state nor calls refresh().
    auto* name = new QLineEdit(m_state.entry.name);
    m_name = name;
    name->setPlaceholderText(u"예: 아침 시황 정리"_s);
    connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.entry.name = text;
        refresh();
    });
    fields->addRow(u"이름"_s, name);
    auto* project = new QComboBox;
    project->addItems(m_aliases);
    // An alias missing from the catalog shows no selected project.
    project->setCurrentIndex(int(m_aliases.indexOf(m_state.entry.alias)));
    connect(project, &QComboBox::currentIndexChanged, this, [this, project](int index) {
        // An index of -1 means that no project is selected. The saved alias is then kept and not
        // replaced by an empty one.
        if (index >= 0)
            m_state.entry.alias = project->itemText(index);
        refresh();
    });
    fields->addRow(u"프로젝트"_s, project);
    body->addLayout(fields);
    return box;
}

// What to ask.
QWidget* ScheduleEditorSheet::promptSection()
{
    QVBoxLayout* body = nullptr;
    auto* box = section(u"무엇을 시킬까"_s, &body);
    auto* prompt = new PasteSafePlainTextEdit(m_state.entry.prompt);
    // A prompt has no use for tab characters; Tab goes on to the next control as everywhere in the form.
    prompt->setTabChangesFocus(true);
    prompt->setFont(monospaceFont());
    prompt->setMinimumHeight(120);
    // This signal carries no text, unlike the one of QLineEdit, so the handler has to ask the
    // editor for it.
    connect(prompt, &QPlainTextEdit::textChanged, this, [this, prompt] {
        m_state.entry.prompt = prompt->toPlainText();
        refresh();
    });
    body->addWidget(prompt);
    body->addWidget(
        caption(u"슬랙·텔레그램으로는 **에이전트의 마지막 응답 전문**만 나갑니다 — 결과를 응답 본문에 적게 "
                u"프롬프트를 쓰세요(안 그러면 \"완료했습니다\" 한 줄로 끝납니다)."_s));
    return box;
}

// When.
QWidget* ScheduleEditorSheet::whenSection()
{
    QVBoxLayout* body = nullptr;
    auto* box = section(u"언제"_s, &body);
    body->addWidget(kindRow());
    // The rows for every kind of rule are built here, whatever the current kind is. refresh()
    // shows those that apply, so switching the kind back and forth keeps what was entered in the
    // hidden ones.
    m_eventControls = eventTriggerControls();
    body->addWidget(m_eventControls);
    body->addWidget(hoursRow());
    body->addWidget(weekdayRow());
    body->addWidget(clockRow());
    body->addWidget(zoneRow());
    m_zoneCaption = caption(QString());
    body->addWidget(m_zoneCaption);
    body->addWidget(
        caption(u"**앱이 떠 있고 컴퓨터가 깨어 있을 때만 실행됩니다.** 놓친 회차는 실행하지 않습니다 — "
                u"밤에 아무 세션도 안 돌면 컴퓨터가 자고 그 회차는 사라집니다."_s));
    return box;
}

// The rule's kind: daily, weekdays, weekly, every few hours, or after another run.
QWidget* ScheduleEditorSheet::kindRow()
{
    m_kind = new QComboBox;
    const QStringList kindNames{u"매일"_s, u"평일(월–금)"_s, u"매주"_s, u"N시간마다"_s,
                                u"작업이 끝나면(사건)"_s};
    // Names and kinds are paired by position. A new kind needs its name at the same place in
    // kindNames, or the names after it would stand for the wrong kinds.
    for (int i = 0; i < kindNames.size(); ++i)
        m_kind->addItem(kindNames[i], ScheduleEditorState::rawValue(ScheduleEditorState::ruleKinds()[i]));
    m_kind->setCurrentIndex(int(ScheduleEditorState::ruleKinds().indexOf(m_state.kind)));
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_state.kind = ScheduleEditorState::ruleKinds()[index];
        refresh();
    });
    return titledRow(u"주기"_s, m_kind);
}

// The hours between runs of an every-few-hours rule.
QWidget* ScheduleEditorSheet::hoursRow()
{
    m_hours = new QSpinBox;
    m_hours->setRange(1, 24);
    // The stepper takes 1 to 24 hours, and a stored value outside that range is brought to the
    // nearer end for display. The handler is not connected yet, so opening the sheet does not
    // change the entry.
    m_hours->setValue(std::clamp(m_state.everyHours, 1, 24));
    m_hoursLabel = new QLabel;
    // The stepper is read by its label ("3시간마다").
    m_hoursLabel->setBuddy(m_hours);
    connect(m_hours, &QSpinBox::valueChanged, this, [this](int value) {
        m_state.everyHours = value;
        refresh();
    });
    // Laid out by hand and not with titledRow(), because the title contains the number and
    // refresh() must be able to rewrite it.
    m_hoursRow = new QWidget;
    auto* hoursLayout = new QHBoxLayout(m_hoursRow);
    hoursLayout->setContentsMargins(0, 0, 0, 0);
    hoursLayout->addWidget(m_hoursLabel);
    hoursLayout->addStretch(1);
    hoursLayout->addWidget(m_hours);
    return m_hoursRow;
}

// The day of a weekly rule.
QWidget* ScheduleEditorSheet::weekdayRow()
{
    auto* weekday = new QComboBox;
    for (int day = 1; day <= 7; ++day)
        weekday->addItem(ScheduleRule::weekdayName(day) + u"요일"_s, day);
    // Days count from 1 and rows from 0: day 3 is row 2, and the handler adds the 1 back. The
    // clamp keeps a stored value outside 1 to 7 from selecting no row.
    weekday->setCurrentIndex(std::clamp(m_state.weekday, 1, 7) - 1);
    connect(weekday, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state.weekday = index + 1;
        refresh();
    });
    m_weekdayRow = titledRow(u"요일"_s, weekday);
    return m_weekdayRow;
}

// The time of day of a daily, weekday or weekly rule.
QWidget* ScheduleEditorSheet::clockRow()
{
    auto* meridiem = new QComboBox;
    meridiem->addItems({u"오전"_s, u"오후"_s});
    meridiem->setFixedWidth(86);
    meridiem->setCurrentIndex(m_state.meridiem == Meridiem::am ? 0 : 1);
    connect(meridiem, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Row 0 is the morning and row 1 the afternoon, in the order the items were added.
        m_state.meridiem = index == 1 ? Meridiem::pm : Meridiem::am;
        refresh();
    });
    auto* hour = new QComboBox;
    for (int h = 1; h <= 12; ++h)
        hour->addItem(QString::number(h) + u"시"_s);
    hour->setFixedWidth(78);
    // The hour is the one on a 12-hour dial, so 9 is row 8 and 12 is row 11. Morning or afternoon
    // is kept apart in the state.
    hour->setCurrentIndex(std::clamp(m_state.hour12, 1, 12) - 1);
    connect(hour, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state.hour12 = index + 1;
        refresh();
    });
    auto* minute = new QComboBox;
    for (int m = 0; m < 60; ++m)
        minute->addItem(twoDigits(m) + u"분"_s);
    minute->setFixedWidth(82);
    // Minutes start at 0, so here the row number is the minute itself and needs no shift.
    minute->setCurrentIndex(std::clamp(m_state.minute, 0, 59));
    connect(minute, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state.minute = index;
        refresh();
    });
    m_clockRow = new QWidget;
    auto* clock = new QHBoxLayout(m_clockRow);
    clock->setContentsMargins(0, 0, 0, 0);
    clock->setSpacing(8);
    auto* title = new QLabel(u"시각"_s);
    // One title for three drop-downs, each of which names its unit in its choice ("9시").
    for (QComboBox* part : {meridiem, hour, minute})
        AccessibleControls::labelBy(part, title);
    clock->addWidget(title);
    clock->addStretch(1);
    clock->addWidget(meridiem);
    clock->addWidget(hour);
    clock->addWidget(minute);
    return m_clockRow;
}

// The time zone the time of day is read in.
QWidget* ScheduleEditorSheet::zoneRow()
{
    m_zone = new QComboBox;
    // The system choice carries an empty string as its data. The handler below turns that into an
    // unset timeZoneID, which is how the state says "follow the system".
    m_zone->addItem(ScheduleEditorState::systemZoneChoiceText(), QString());
    // The separator takes up row 1, so the listed zones start at row 2. Zones are therefore looked
    // up by their data and not by position.
    m_zone->insertSeparator(1);
    for (const QString& id : ScheduleEditorState::timeZoneChoices())
        m_zone->addItem(id, id);
    if (m_state.timeZoneID) {
        const int found = m_zone->findData(*m_state.timeZoneID);
        if (found >= 0) {
            m_zone->setCurrentIndex(found);
        } else {
            // A stored zone the platform does not list stays selected as it was saved.
            m_zone->addItem(*m_state.timeZoneID, *m_state.timeZoneID);
            m_zone->setCurrentIndex(m_zone->count() - 1);
        }
    }
    connect(m_zone, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Works from the item's data, so a zone appended above because the list lacked it is
        // handled like the others.
        const QString id = m_zone->itemData(index).toString();
        m_state.timeZoneID = id.isEmpty() ? std::nullopt : std::optional(id);
        refresh();
    });
    m_zoneRow = titledRow(u"시간대"_s, m_zone);
    return m_zoneRow;
}

// How to run.
QWidget* ScheduleEditorSheet::howToRunSection()
{
    QVBoxLayout* body = nullptr;
    auto* box = section(u"어떻게 실행할까"_s, &body);
    auto* model = new QComboBox;
    for (const ClaudeModel& m : ClaudeModel::allCases())
        model->addItem(m.displayName(), m.rawValue());
    // A stored model name that is not recognised shows as opus. Only the display falls back; the
    // stored text stays as it is until the user picks a model.
    model->setCurrentIndex(model->findData(
        ClaudeModel::fromRawValue(m_state.entry.profile.modelRaw).value_or(ClaudeModel::opus).rawValue()));
    // activated fires for the user's choices and not for changes made in code. It also fires when
    // the item already shown is picked, so choosing the displayed fallback does store it. Effort
    // and permission work the same way.
    connect(model, &QComboBox::activated, this, [this, model](int index) {
        m_state.entry.profile.modelRaw = model->itemData(index).toString();
        refresh();
    });
    body->addWidget(titledRow(u"모델"_s, model));
    auto* effort = new QComboBox;
    for (const AgentEffort& e : AgentEffort::allCases())
        effort->addItem(e.displayName(), e.rawValue());
    effort->setCurrentIndex(effort->findData(
        AgentEffort::fromRawValue(m_state.entry.profile.effortRaw).value_or(AgentEffort::medium).rawValue()));
    connect(effort, &QComboBox::activated, this, [this, effort](int index) {
        m_state.entry.profile.effortRaw = effort->itemData(index).toString();
        refresh();
    });
    body->addWidget(titledRow(u"추론 강도(effort)"_s, effort));
    auto* permission = new QComboBox;
    for (const AgentPermissionMode& p : AgentPermissionMode::allCases())
        permission->addItem(p.displayName(), p.rawValue());
    // The fallback for an unknown value is acceptEdits, the same as in refresh(), so the choice
    // shown and the caption under it agree. Change both together.
    permission->setCurrentIndex(
        permission->findData(AgentPermissionMode::fromRawValue(m_state.entry.profile.permissionRaw)
                                 .value_or(AgentPermissionMode::acceptEdits)
                                 .rawValue()));
    connect(permission, &QComboBox::activated, this, [this, permission](int index) {
        m_state.entry.profile.permissionRaw = permission->itemData(index).toString();
        refresh();
    });
    body->addWidget(titledRow(u"권한"_s, permission));
    // Left empty here; refresh() writes the text for the chosen mode, or the conflict with Remote
    // Control.
    m_permissionCaption = symbolCaption({}, TintRole::secondary, FontRole::caption2, {});
    body->addWidget(m_permissionCaption);
    body->addWidget(
        caption(u"여기서 고른 모델·추론 강도·권한이 프로젝트 settings.json보다 **우선**합니다."_s));
    // Filled or hidden by refresh(), depending on Remote Control and on the rules allowed
    // globally.
    m_globalAllow = symbolCaption({}, TintRole::secondary, FontRole::caption2, {});
    body->addWidget(m_globalAllow);
    return box;
}

// Where to pick it up.
QWidget* ScheduleEditorSheet::pickUpSection()
{
    QVBoxLayout* body = nullptr;
    auto* box = section(u"어디서 이어받을까"_s, &body);
    auto* remote = new QCheckBox(u"Remote Control로 띄우기 (폰·웹에서 이어받기)"_s);
    remote->setChecked(m_state.entry.usesRemoteControl);
    connect(remote, &QCheckBox::toggled, this, [this](bool on) {
        m_state.entry.usesRemoteControl = on;
        refresh();
    });
    body->addWidget(remote);
    // Holds the three captions for the switched-on state in one widget, so refresh() can exchange
    // them for m_remoteOff with a single call each.
    m_remoteOn = new QWidget;
    auto* on = new QVBoxLayout(m_remoteOn);
    on->setContentsMargins(0, 0, 0, 0);
    on->addWidget(symbolCaption(u"iphone.and.arrow.forward"_s, TintRole::blue, FontRole::caption,
                                u"설정이 필요 없습니다 — Claude 앱이나 "_s + codePageURL +
                                    u"에서 이 세션을 그대로 이어받습니다(봇 토큰·화이트리스트 0)."_s));
    on->addWidget(
        symbolCaption(u"exclamationmark.triangle"_s, TintRole::secondary, FontRole::caption2,
                      u"대신 이 회차엔 **도구 거부 집계·실시간 진행·메신저 알림이 없습니다.** 결과는 세션이 "
                      u"끝난 뒤 기록에서 읽어 적습니다. 세션은 다음 회차가 올 때까지 살아 있습니다."_s));
    on->addWidget(
        symbolCaption(u"lock.open"_s, TintRole::secondary, FontRole::caption2,
                      u"입력이 Vorn 게이트 밖입니다 — "_s +
                          KoreanParticle::join(serviceHost, KoreanParticle::Particle::ga) +
                          u" 이 세션에 직접 말합니다(인증은 내 Anthropic 계정과 신뢰 기기). 권한 요청은 "
                          u"**폰으로 전달되니** 필요할 때 거기서 허용하세요."_s));
    body->addWidget(m_remoteOn);
    m_remoteOff =
        caption(u"끄면 지금처럼 백그라운드로 돌고, 결과 판정·도구 거부 집계가 그대로 남습니다(메신저를 붙여 "
                u"뒀으면 DM으로도 옵니다)."_s);
    body->addWidget(m_remoteOff);
    return box;
}

// Advanced switch.
QWidget* ScheduleEditorSheet::advancedSwitchSection()
{
    QVBoxLayout* body = nullptr;
    auto* box = section(QString(), &body);
    m_advancedSwitch = new QCheckBox(u"고급 설정 보기"_s);
    m_advancedSwitch->setChecked(showsAdvanced());
    connect(m_advancedSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // refresh() sets this box from the preference, which emits toggled when the two differ.
        // The flag keeps that from being written back as if the user had clicked. refresh() is not
        // called here because the preference's change signal leads to it.
        if (!m_refreshing)
            m_preferences.setBoolean(QString::fromLatin1(showsAdvancedKey), on);
    });
    body->addWidget(m_advancedSwitch);
    m_advancedCaption = caption(QString());
    body->addWidget(m_advancedCaption);
    return box;
}

// Budget and fallback models.
QWidget* ScheduleEditorSheet::budgetSection()
{
    QVBoxLayout* body = nullptr;
    m_budgetSection = section(u"비용 상한·폴백 모델 (고급)"_s, &body);
    // The state keeps the text just as typed, not a number. A half-typed amount can then stay in
    // the field while refresh() shows what is wrong with it.
    auto* budget = new QLineEdit(m_state.budgetText);
    budget->setPlaceholderText(u"비우면 상한 없음 · 예: 0.50"_s);
    connect(budget, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.budgetText = text;
        refresh();
    });
    auto* fields = new QFormLayout;
    fields->addRow(u"비용 상한(USD)"_s, budget);
    body->addLayout(fields);
    m_budgetCaption = symbolCaption({}, TintRole::secondary, FontRole::caption2, {});
    body->addWidget(m_budgetCaption);
    // Kept as one raw text too; refresh() checks its items on each change and names the ones that
    // cannot be used.
    auto* fallback = new QLineEdit(m_state.fallbackText);
    fallback->setPlaceholderText(u"비우면 안 씀 · 예: sonnet, haiku"_s);
    fallback->setFont(monospaceFont());
    connect(fallback, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.fallbackText = text;
        refresh();
    });
    auto* fallbackFields = new QFormLayout;
    fallbackFields->addRow(u"폴백 모델"_s, fallback);
    body->addLayout(fallbackFields);
    m_fallbackCaption = symbolCaption({}, TintRole::secondary, FontRole::caption2, {});
    body->addWidget(m_fallbackCaption);
    m_remoteFallbackWarning =
        symbolCaption(u"exclamationmark.triangle"_s, TintRole::orange, FontRole::caption2,
                      u"**Remote Control 회차엔 이 둘이 안 실립니다** — 두 옵션 다 `--print` 모드 "
                      u"전용인데, 그 회차는 대화형으로 "
                      u"뜹니다. 값은 저장되고 Remote Control을 끄면 다시 듣습니다."_s);
    body->addWidget(m_remoteFallbackWarning);
    body->addWidget(caption(
        u"Bash를 샌드박스에서 돌리려면 여기가 아니라 **~/.claude/settings.json의 `sandbox.enabled`**에 "
        u"적으세요 — 무인 회차는 사용자 설정만 읽어, 프로젝트 settings.json의 것은 물려받지 않습니다"
        u"(`claude sandbox status`로 확인)."_s));
    return m_budgetSection;
}

// Allowed tools.
QWidget* ScheduleEditorSheet::toolsSection()
{
    QVBoxLayout* body = nullptr;
    m_toolsSection = section(u"허용 도구 (고급)"_s, &body);
    // This text feeds three parts of refresh(): the check under the field, the shell warning and
    // the notice on globally allowed rules.
    auto* tools = new QLineEdit(m_state.allowedToolsText);
    tools->setPlaceholderText(u"예: WebFetch, Bash(curl:*)"_s);
    tools->setAccessibleName(u"허용 도구"_s);
    tools->setFont(monospaceFont());
    connect(tools, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.allowedToolsText = text;
        refresh();
    });
    body->addWidget(tools);
    m_toolsCaption = symbolCaption({}, TintRole::secondary, FontRole::caption2, {});
    body->addWidget(m_toolsCaption);
    // The deny rules stop only the writes the CLI can read off a command line; a program the shell starts
    // writes wherever the user may.
    m_shellWarning = symbolCaption(
        u"exclamationmark.triangle"_s, TintRole::orange, FontRole::caption2,
        u"**셸(Bash)을 열면 이 회차는 내 계정이 바꿀 수 있는 파일을 모두 바꿀 수 있습니다** — Claude CLI의 "
        u"설정(`.claude.json`, `settings.json`)과 프로젝트의 훅·설정(`.git/hooks`, `.git/config`, "
        u"`CLAUDE.md`)도 예외가 아닙니다. 앱이 막는 것은 그런 파일로 향하는 셸 리디렉션(`>`)·`cp`·`tee`·"
        u"`sed -i`뿐이고, `python3`나 `git config`처럼 명령이 스스로 쓰는 것은 막지 못합니다."_s);
    body->addWidget(m_shellWarning);
    return m_toolsSection;
}

// Run.
QWidget* ScheduleEditorSheet::runSection()
{
    QVBoxLayout* body = nullptr;
    auto* box = section(u"실행"_s, &body);
    // Has no text yet, because the wording depends on whether the rule follows the clock or
    // another run; refresh() sets it.
    m_enabled = new QCheckBox;
    m_enabled->setChecked(m_state.entry.isEnabled);
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        m_state.entry.isEnabled = on;
        refresh();
    });
    body->addWidget(m_enabled);
    m_enabledCaption = caption(QString());
    body->addWidget(m_enabledCaption);
    return box;
}

// Builds the controls for a rule that starts after another run. The source is kept as an id in
// eventSourceID, where an empty string means that the entry follows itself. The widget is built
// for every kind and shown by refresh() only for afterRun.
QWidget* ScheduleEditorSheet::eventTriggerControls()
{
    auto* controls = new QWidget;
    auto* body = new QVBoxLayout(controls);
    body->setContentsMargins(0, 0, 0, 0);

    auto* source = new QComboBox;
    source->addItem(u"이 작업이 끝나면(스스로 반복)"_s, QString());
    // Without siblings there is nothing to set apart, so the separator is left out. Each sibling
    // carries its id in the form upperUuid() gives, the same form refresh() compares with.
    if (!m_siblings.isEmpty()) {
        source->insertSeparator(1);
        for (const ScheduleEntry& sibling : m_siblings)
            source->addItem(sibling.name.isEmpty() ? u"(이름 없음)"_s : sibling.name,
                            ScheduleJson::upperUuid(sibling.id));
    }
    // An empty eventSourceID matches the first item, whose data is empty, so an entry that follows
    // itself selects row 0.
    int selected = source->findData(m_state.eventSourceID);
    if (selected < 0 && !m_state.eventSourceID.isEmpty()) {
        // The saved source was deleted; Save keeps waiting for it, so the picker says so rather than
        // showing the entry itself.
        if (!m_siblings.isEmpty())
            source->insertSeparator(source->count());
        // The added item carries the missing id as its data. Picking another source and then this
        // one again restores the same id.
        source->addItem(SymbolIcon::icon(u"exclamationmark.triangle"_s, ViewStyle::tint(TintRole::orange)),
                        missingSourceLabel, m_state.eventSourceID);
        selected = source->count() - 1;
    }
    source->setCurrentIndex(selected >= 0 ? selected : 0);
    // Only a choice by the user changes the source, and its id is taken from the item's data
    // because separators shift the row numbers.
    connect(source, &QComboBox::activated, this, [this, source](int index) {
        m_state.eventSourceID = source->itemData(index).toString();
        refresh();
    });
    body->addWidget(titledRow(u"무엇이 끝나면"_s, source));
    // The text is fixed and only the visibility changes: refresh() hides the warning as soon as an
    // existing sibling or the entry itself is chosen.
    m_sourceMissingWarning = symbolCaption(u"exclamationmark.triangle"_s, TintRole::orange,
                                           FontRole::caption2, ScheduleRow::sourceMissingText());
    body->addWidget(m_sourceMissingWarning);

    auto* outcome = new QComboBox;
    outcome->addItems({u"성공했을 때만"_s, u"성공·실패·시간 초과 모두"_s});
    // Row 0 follows successes only and row 1 follows every outcome; the handler maps the rows back
    // the same way.
    outcome->setCurrentIndex(m_state.eventIncludesFailure ? 1 : 0);
    connect(outcome, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_state.eventIncludesFailure = index == 1;
        refresh();
    });
    body->addWidget(titledRow(u"어떤 결과일 때"_s, outcome));

    auto* cap = new QSpinBox;
    // The cap cannot be set to 0, so a chain always has at least one run a day and no more than
    // 24.
    cap->setRange(1, 24);
    cap->setValue(std::clamp(m_state.eventMaxRunsPerDay, 1, 24));
    m_capLabel = new QLabel;
    m_capLabel->setBuddy(cap);
    connect(cap, &QSpinBox::valueChanged, this, [this](int value) {
        m_state.eventMaxRunsPerDay = value;
        refresh();
    });
    auto* capRow = new QHBoxLayout;
    capRow->addWidget(m_capLabel);
    capRow->addStretch(1);
    capRow->addWidget(cap);
    body->addLayout(capRow);

    body->addWidget(caption(
        u"상한에 닿으면 **연쇄가 멈춥니다** — 넘친 회차는 나중에 몰아서 돌지 않습니다. 다시 시작하려면 "
        u"목록에서 \"지금 실행\"을 누르세요."_s));
    m_failureLoopWarning =
        symbolCaption(u"exclamationmark.triangle"_s, TintRole::orange, FontRole::caption2,
                      u"실패까지 이어받으면 **같은 이유로 계속 실패하는 루프**가 상한을 다 태울 수 "
                      u"있습니다. 성공만 이어받으면 첫 실패가 곧 정지입니다."_s);
    body->addWidget(m_failureLoopWarning);
    body->addWidget(
        caption(u"**건너뜀·Remote Control 넘김은 신호를 내지 않습니다** — 전자는 회차가 아예 안 돈 것이고, "
                u"후자는 아직 안 끝난 것입니다."_s));
    return controls;
}

// Brings the whole form in line with m_state and the advanced preference. It recomputes everything
// on each call and does not track what changed, so a handler needs no knowledge of which captions
// depend on its value. A new control that depends on the state belongs here.
void ScheduleEditorSheet::refresh()
{
    // m_save is created after the form, so without it the form is still being built and the
    // widgets used below may not exist yet.
    if (!m_save)
        return;
    // Tells the advanced switch's handler that a change of its box comes from here and not from
    // the user.
    m_refreshing = true;
    const ScheduleEditorState& s = m_state;
    // These three kinds run at a time of day, so they share the clock, the zone and its caption.
    // An interval or a preceding run has no such time.
    const bool clockKind =
        s.kind == RuleKind::daily || s.kind == RuleKind::weekdays || s.kind == RuleKind::weekly;

    m_eventControls->setVisible(s.kind == RuleKind::afterRun);
    // An empty id means the entry itself and is never missing. Any other id must belong to one of
    // the siblings, compared in the same upper-case form as the picker's data.
    m_sourceMissingWarning->setVisible(
        !s.eventSourceID.isEmpty() &&
        std::none_of(m_siblings.cbegin(), m_siblings.cend(), [&](const ScheduleEntry& sibling) {
            return ScheduleJson::upperUuid(sibling.id) == s.eventSourceID;
        }));
    m_hoursRow->setVisible(s.kind == RuleKind::everyHours);
    m_hoursLabel->setText(QString::number(s.everyHours) + u"시간마다"_s);
    m_weekdayRow->setVisible(s.kind == RuleKind::weekly);
    m_clockRow->setVisible(clockKind);
    m_zoneRow->setVisible(clockKind);
    m_zoneCaption->setVisible(clockKind);
    // With a fixed zone the caption spells out the result: "Asia/Seoul", afternoon, hour 3 and
    // minute 5 end in "3:05" after the word for afternoon. The hour is not padded, the minute is.
    if (s.timeZoneID)
        m_zoneCaption->setText(inlineMarkdownHtml(u"기기가 어디에 있든 **"_s + *s.timeZoneID + u"의 "_s +
                                                  (s.meridiem == Meridiem::am ? u"오전"_s : u"오후"_s) +
                                                  u" "_s + QString::number(s.hour12) + u":"_s +
                                                  twoDigits(s.minute) + u"**에 돕니다."_s));
    else
        m_zoneCaption->setText(
            inlineMarkdownHtml(u"시간대를 시스템에 맡기면 **여행 중에도 \"그 지역의 그 시각\"**에 "
                               u"돕니다. 특정 지역 시각으로 고정하려면 위에서 고르세요."_s));
    // With no zone stored the picker belongs on row 0, the system choice.
    if (!s.timeZoneID && m_zone->currentIndex() != 0)
        m_zone->setCurrentIndex(0);
    m_capLabel->setText(u"최근 24시간 최대 "_s + QString::number(s.eventMaxRunsPerDay) + u"회"_s);
    m_failureLoopWarning->setVisible(s.eventIncludesFailure);

    // Permission caption.
    const AgentPermissionMode mode = AgentPermissionMode::fromRawValue(s.entry.profile.permissionRaw)
                                         .value_or(AgentPermissionMode::acceptEdits);
    // The conflict is tested first and takes the place of the mode's own text, since that text
    // would describe a run that cannot start.
    if (s.remoteFullConflict()) {
        setSymbolCaption(
            m_permissionCaption, u"xmark.octagon.fill"_s, TintRole::red, FontRole::caption,
            u"**Remote Control과 "_s +
                KoreanParticle::join(AgentPermissionMode(AgentPermissionMode::full).displayName(),
                                     KoreanParticle::Particle::neun) +
                u" 같이 못 씁니다.** 대화형 claude는 그 모드로 뜰 때 시작 화면에서 사람의 동의를 "
                u"기다리는데, "
                u"그 자리에 아무도 없어 세션이 영영 안 붙습니다. 권한을 낮추세요 — Remote Control은 **권한 "
                u"요청을 폰으로 보내 주므로** 필요할 때 거기서 허용하면 됩니다."_s);
    } else {
        QString text;
        // There is no default case. A mode added to the enum shows an empty caption until it gets
        // its text here.
        switch (mode.value()) {
        case AgentPermissionMode::plan:
            text = u"계획만 세우고 아무것도 바꾸지 않습니다."_s;
            break;
        case AgentPermissionMode::readonly:
            text = u"물어볼 사람이 없어 읽기 말고는 전부 거부됩니다."_s;
            break;
        case AgentPermissionMode::dontAsk:
            text = u"고급 설정의 \"허용 도구\"와 ~/.claude/settings.json에 미리 허용한 것만 실행하고, "
                   u"나머지는 묻지 않고 "
                   u"거부합니다."_s;
            break;
        case AgentPermissionMode::acceptEdits:
            text = u"파일 편집은 자동 허용되고, 그 밖의 도구는 물어볼 사람이 없어 거부됩니다."_s;
            break;
        case AgentPermissionMode::autoMode:
            text = u"**승인하는 것이 사람이 아니라 분류기입니다** — 사람이 없는 자리에서 매일 돕니다. "
                   u"Bash·네트워크도 "
                   u"분류기가 통과시킬 수 있으니, 가능하면 아래 \"허용 도구\"로 필요한 것만 여세요."_s;
            break;
        case AgentPermissionMode::full:
            text = u"모든 도구를 확인 없이 실행합니다 — **사람이 없는 자리에서 매일** 이렇게 돕니다. "
                   u"가능하면 아래 \"허용 "
                   u"도구\"로 필요한 것만 여세요."_s;
            break;
        }
        // Dangerous modes get the symbol, the orange tint and the caption font. The other branch
        // passes an empty symbol, which also removes a picture left from an earlier choice,
        // because the label's whole text is replaced.
        if (mode.isDangerous())
            setSymbolCaption(m_permissionCaption, u"exclamationmark.triangle.fill"_s, TintRole::orange,
                             FontRole::caption, text);
        else
            setSymbolCaption(m_permissionCaption, {}, TintRole::secondary, FontRole::caption2, text);
    }

    // Global allow notice.
    const GlobalAllowNotice notice =
        GlobalAllowNotice::make(s.globalAllowRules, ScheduleEditorState::parseToolRules(s.allowedToolsText));
    // The cases go in order. Remote Control comes first, because the notice speaks of a block that
    // does not apply to such a run. Then the notice is shown if there are rules to count or tools
    // denied. Otherwise the label is hidden so that it leaves no gap.
    if (s.entry.usesRemoteControl) {
        setSymbolCaption(m_globalAllow, u"exclamationmark.triangle"_s, TintRole::orange, FontRole::caption2,
                         u"Remote Control 회차엔 이 차단이 안 걸립니다 — 사람이 폰에서 직접 조작하는 대화형 "
                         u"세션이라, 전역 "
                         u"~/.claude/settings.json의 허용 목록이 그대로 얹힙니다."_s);
        m_globalAllow->show();
    } else if (notice.totalRules > 0 || !notice.deniedThisRun.isEmpty()) {
        setSymbolCaption(m_globalAllow, u"lock.shield"_s, TintRole::secondary, FontRole::caption2,
                         notice.text());
        m_globalAllow->show();
    } else {
        m_globalAllow->hide();
    }

    m_remoteOn->setVisible(s.entry.usesRemoteControl);
    m_remoteOff->setVisible(!s.entry.usesRemoteControl);

    // Advanced.
    const bool forced = s.advancedIsForcedOpen();
    m_advancedSwitch->setChecked(showsAdvanced());
    // While the advanced part is forced open the box cannot be clicked, but it still shows the
    // stored preference and not the forced state.
    m_advancedSwitch->setEnabled(!forced);
    m_advancedCaption->setText(inlineMarkdownHtml(
        forced
            ? u"이미 값이 들어 있어 접을 수 없습니다 — 비우면 다시 접힙니다."_s
            : u"비용 상한 · 폴백 모델 · 허용 도구. 안 켜면 셋 다 비어 있고, 그때 실행 인자는 오늘과 같습니다."_s));
    // With the preference off and the part forced open, both sections stay visible, so a value
    // that affects the run is not hidden from the user. Once the force ends, the preference alone
    // decides.
    const bool advancedOpen = showsAdvanced() || forced;
    m_budgetSection->setVisible(advancedOpen);
    m_toolsSection->setVisible(advancedOpen);

    // One label serves as hint and as error. An issue replaces the hint with its own text in red,
    // and the hint returns with an empty symbol once the amount is accepted. The two fields below
    // follow the same pattern.
    if (const auto issue = ScheduleEditorState::budgetIssue(s.budgetText))
        setSymbolCaption(m_budgetCaption, u"xmark.octagon"_s, TintRole::red, FontRole::caption2, *issue);
    else
        setSymbolCaption(
            m_budgetCaption, {}, TintRole::secondary, FontRole::caption2,
            u"무인 회차가 이 금액에 닿으면 **거기서 멈추고 실패로 적힙니다**(돌던 배경 작업도 멈춥니다). "
            u"호출 "
            u"사이에 확인하는 값이라 **조금 넘길 수 있습니다** — 실측에서 $0.05 상한이 $0.077에서 끝났습니다."_s);
    // The rejected items are listed by name, so the user can find them in a long comma-separated
    // text.
    if (const QStringList bad = ScheduleEditorState::invalidFallbackModels(s.fallbackText); !bad.isEmpty())
        setSymbolCaption(m_fallbackCaption, u"xmark.octagon"_s, TintRole::red, FontRole::caption2,
                         u"쓸 수 없는 항목: "_s + bad.join(u", "_s) +
                             u" — `-`로 시작하면 모델 이름이 아니라 **CLI 플래그**로 실립니다."_s);
    else
        setSymbolCaption(m_fallbackCaption, {}, TintRole::secondary, FontRole::caption2,
                         u"위에서 고른 모델이 막히면(overloaded) 여기 적은 순서대로 시도합니다. 쉼표로 "
                         u"구분합니다 — 없으면 "
                         u"그냥 실패하고, 사람이 없는 자리라 아무도 다시 누르지 않습니다."_s);
    // Follows Remote Control alone. The warning sits inside the budget section, so it is seen only
    // while that section is open.
    m_remoteFallbackWarning->setVisible(s.entry.usesRemoteControl);
    // Checked apart from the fallback models, with a caption of its own, because a bad item here
    // affects the permissions of the run.
    if (const QStringList bad = ScheduleEditorState::invalidToolRules(s.allowedToolsText); !bad.isEmpty())
        setSymbolCaption(m_toolsCaption, u"xmark.octagon"_s, TintRole::red, FontRole::caption2,
                         u"쓸 수 없는 항목: "_s + bad.join(u", "_s) +
                             u" — `-`로 시작하면 도구 이름이 아니라 **CLI 플래그**로 실려 권한 설정이 통째로 "
                             u"무의미해집니다."_s);
    else
        setSymbolCaption(
            m_toolsCaption, {}, TintRole::secondary, FontRole::caption2,
            u"쉼표로 구분합니다(`WebFetch`, `Bash(curl:*)`, `Bash(git log:*)`). 무인 실행에서도 그대로 "
            u"통합니다 — "_s +
                AgentPermissionMode(AgentPermissionMode::full).displayName() +
                u" 대신 **필요한 도구만** 여는 쪽이 안전합니다. 비워 두면 권한 모드의 기본만 허용되고, "
                u"**여기 "
                u"적은 것은 이 스케줄의 무인 실행에만** 붙습니다(스레드 답장에는 안 붙습니다)."_s);

    // The test is turned round: denied() gives the tools that stay denied under the typed rules,
    // so the shell counts as open when Bash is not among them. The warning therefore appears while
    // the user is typing the rule that opens it.
    m_shellWarning->setVisible(
        !UnsupervisedToolDenylist::denied(ScheduleEditorState::parseToolRules(s.allowedToolsText))
             .contains(u"Bash"_s));

    // Run switch.
    const bool afterRun = s.kind == RuleKind::afterRun;
    // The switch means the same for both sorts of rule, but one waits for a run to end and the
    // other for a time, so its text and the caption below follow the kind.
    m_enabled->setText(afterRun ? u"사건이 오면 자동으로 실행"_s : u"정해진 시각에 자동으로 실행"_s);
    m_enabledCaption->setText(inlineMarkdownHtml(
        s.entry.isEnabled
            ? (afterRun ? u"위에서 고른 작업이 끝나면 사람 없이 실행됩니다."_s
                        : u"위에서 정한 주기가 되면 사람 없이 실행됩니다."_s)
            : u"**꺼져 있습니다** — 목록에는 남지만 때가 돼도 실행되지 않습니다. 꺼진 채로도 목록의 \"지금 "
              u"실행\"으로 한 번 돌려볼 수는 있습니다."_s));

    // The same test as in save(), so the button is enabled exactly when save() would go on to hand
    // the entry over.
    m_save->setEnabled(s.canSave());
    // Nothing between setting the flag and this line returns early. A return added there would
    // leave it set, and the advanced switch would stop storing the user's clicks.
    m_refreshing = false;
}

/*
 * Collects the number, title, file slug and template fields of a new issue and passes the rendered
 * text to the owner through onCreate. Edits end in refresh(), which works out the file name,
 * blocker, warnings and picker menus again from the inputs and m_values. create() locks the inputs
 * and waits until the owner calls createAnswered(), which either accepts the sheet or unlocks it
 * for another try. m_creating marks that wait and m_finished the end of the sheet; create() does
 * nothing while either is set.
 */
#include "IssueCreateSheet.h"

#include "ui/issues/IssueSheetParts.h"
#include "ui/kit/MenuText.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/SymbolLabel.h"

#include <core/projects/ProjectFolder.h>
#include <core/text/KoreanParticle.h>
#include <issues/NaturalOrder.h>
#include <markdown/MarkdownStyle.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;
using ViewStyle::FontRole;
using ViewStyle::TintRole;
namespace Parts = IssueSheetParts;

namespace {

// Compares whole names without regard to case and trims nothing, so a key with a trailing space or
// colon would not match.
bool matches(const QString& key, const QStringList& names)
{
    return std::ranges::any_of(names,
                               [&](const QString& n) { return n.compare(key, Qt::CaseInsensitive) == 0; });
}

// Gives the ids a problem is about, which relationProblems uses to pick out those touching the new
// issue. The switch has no default, so compilers can warn when a new kind is added; until it is
// handled here, such a problem yields no ids and is filtered out.
QStringList problemIDs(const IssueGraph::Problem& problem)
{
    using Kind = IssueGraph::Problem::Kind;
    switch (problem.kind) {
    case Kind::cycle:
        return problem.cycle;
    case Kind::missing:
        return {problem.from};
    case Kind::oneSided:
        return {problem.from, problem.to};
    case Kind::selfReference:
    case Kind::duplicate:
        return {problem.issueID};
    }
    return {};
}

// takeAt() hands over the layout item but not its widget, so both have to be disposed of. The
// widgets go through deleteLater(), which waits for the event loop. Nested layouts would not be
// emptied; the layout this is used on holds labels only.
void clear(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

// The form's fields come from parsing the template the way an issue document is parsed, so the
// rows follow what the template declares. The widgets are all built before any signal that leads
// to refresh() is connected at the end, the field editors excepted, which react only to typing.
IssueCreateSheet::IssueCreateSheet(const IssueNumbering::Survey& survey, const IssueTemplate::Template& tmpl,
                                   const QSet<QString>& existingFileNames,
                                   const QList<IssueGraph::Input>& existing,
                                   const QList<IssueGraph::BoardRow>& boardRows, const QString& folder,
                                   QWidget* parent)
    : QDialog(parent), m_survey(survey), m_template(tmpl), m_existingFileNames(existingFileNames),
      m_existing(existing), m_boardRows(boardRows),
      m_fields(IssueDocument::parse(tmpl.markdown, u"template.md"_s).fields), m_folder(folder)
{
    setWindowTitle(u"새 이슈"_s);
    setModal(true);
    setFixedWidth(520);
    QVBoxLayout* v = Parts::scrollingBody(this);
    v->addWidget(Parts::headline(u"새 이슈"_s, this));

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* numberColumn = new QVBoxLayout;
    numberColumn->setSpacing(4);
    QLabel* numberLabel =
        Parts::label(u"번호"_s, FontRole::caption, ViewStyle::tint(TintRole::secondary), this);
    numberColumn->addWidget(numberLabel);
    m_number = new QSpinBox(this);
    // Each field is named by the caption above it, for a screen reader too.
    numberLabel->setBuddy(m_number);
    m_number->setRange(-99999, 99999);
    // survey.next is a 64-bit number and the spin box holds an int, so it is clamped before the
    // cast: 100000 becomes 99999, and a huge value can't wrap around.
    m_number->setValue(int(std::clamp<qint64>(survey.next, -99999, 99999)));
    m_number->setFont(MarkdownStyle::monospace(QFont().pointSizeF()));
    m_number->setFixedWidth(90);
    numberColumn->addWidget(m_number);
    top->addLayout(numberColumn);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(4);
    QLabel* titleLabel =
        Parts::label(u"제목"_s, FontRole::caption, ViewStyle::tint(TintRole::secondary), this);
    titleColumn->addWidget(titleLabel);
    m_title = new QLineEdit(this);
    titleLabel->setBuddy(m_title);
    m_title->setPlaceholderText(u"무엇을 하는 일인가"_s);
    titleColumn->addWidget(m_title);
    top->addLayout(titleColumn, 1);
    v->addLayout(top);

    auto* file = new QVBoxLayout;
    file->setSpacing(3);
    QLabel* fileLabel =
        Parts::label(u"파일"_s, FontRole::caption, ViewStyle::tint(TintRole::secondary), this);
    file->addWidget(fileLabel);
    m_slug = new QLineEdit(this);
    fileLabel->setBuddy(m_slug);
    m_slug->setPlaceholderText(u"영문-슬러그"_s);
    m_slug->setFont(ViewStyle::font(FontRole::captionMono));
    file->addWidget(m_slug);
    m_filePreview = Parts::label({}, FontRole::caption2MonoDigits, ViewStyle::tint(TintRole::tertiary), this);
    file->addWidget(m_filePreview);
    v->addLayout(file);

    // A template without fields gets no form, and m_problems isn't created either; refresh() tests
    // for that before it lists warnings.
    if (!m_fields.isEmpty()) {
        v->addWidget(Parts::divider(this));
        auto* fields = new QVBoxLayout;
        fields->setSpacing(5);
        auto* head = new QHBoxLayout;
        head->setSpacing(6);
        head->addWidget(
            Parts::label(u"항목"_s, FontRole::caption, ViewStyle::tint(TintRole::secondary), this));
        QLabel* origin = Parts::label(IssueTemplate::Template::rawValue(tmpl.origin), FontRole::caption2,
                                      ViewStyle::tint(TintRole::tertiary), this);
        origin->setToolTip(u"이 프로젝트가 쓰는 뼈대를 그대로 씁니다 — 항목 이름은 앱이 정하지 않습니다"_s);
        head->addWidget(origin);
        head->addStretch(1);
        fields->addLayout(head);
        for (const IssueDocument::Field& field : m_fields) {
            // Editors and typed values are stored by field name, so a name that occurs twice in
            // the template gets a single row.
            if (m_fieldEditors.contains(field.key))
                continue;
            auto* row = new QHBoxLayout;
            row->setSpacing(8);
            QLabel* key =
                Parts::label(field.key, FontRole::caption, ViewStyle::tint(TintRole::secondary), this);
            key->setFixedWidth(64);
            key->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(key);
            auto* edit = new QLineEdit(field.value, this);
            key->setBuddy(edit);
            edit->setFont(ViewStyle::font(FontRole::caption));
            // Once the user empties the field, the template's value stays visible as a hint of
            // what stood there.
            edit->setPlaceholderText(field.value.isEmpty() ? u"—"_s : field.value);
            m_fieldEditors.insert(field.key, edit);
            // textEdited fires for typing but not for setText(), so refresh() can write into the
            // editor without that counting as an edit or calling refresh() again. m_values
            // therefore holds only what the user typed or picked.
            connect(edit, &QLineEdit::textEdited, this, [this, key = field.key](const QString& text) {
                m_values.insert(key, text);
                refresh();
            });
            row->addWidget(edit, 1);
            // Only the two relation fields take issue ids, so only they get a picker beside the
            // editor.
            if (matches(field.key, IssueDocument::predecessorKeys()) ||
                matches(field.key, IssueDocument::successorKeys())) {
                auto* picker = new QToolButton(this);
                picker->setAutoRaise(true);
                picker->setIcon(SymbolIcon::icon(u"plus.circle"_s, ViewStyle::tint(TintRole::secondary)));
                picker->setPopupMode(QToolButton::InstantPopup);
                picker->setStyleSheet(u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
                picker->setToolTip(
                    u"이 폴더의 이슈 번호를 골라 넣습니다 — 직접 적어도 됩니다(모르는 번호도 그대로 "
                    u"남습니다)"_s);
                picker->setAccessibleName(field.key + u"에 이슈 번호 고르기"_s);
                // The menu is left empty here and filled by refreshPicker(). setMenu() doesn't
                // take ownership, so the picker is made its parent.
                picker->setMenu(new QMenu(picker));
                m_pickers.insert(field.key, picker);
                row->addWidget(picker);
            }
            fields->addLayout(row);
        }
        v->addLayout(fields);
        m_problems = new QVBoxLayout;
        m_problems->setSpacing(3);
        v->addLayout(m_problems);
    }
    v->addWidget(Parts::divider(this));

    auto* rationale = new QHBoxLayout;
    rationale->setSpacing(6);
    rationale->addWidget(new SymbolLabel(u"number"_s, ViewStyle::tint(TintRole::tertiary), 10, this));
    m_rationale = Parts::label({}, FontRole::caption2, ViewStyle::tint(TintRole::tertiary), this);
    rationale->addWidget(m_rationale);
    m_mentioned = Parts::label(u"· 규약 문서 본문에 이 번호가 나옵니다"_s, FontRole::caption2,
                               ViewStyle::tint(TintRole::orange), this);
    rationale->addWidget(m_mentioned);
    rationale->addStretch(1);
    v->addLayout(rationale);
    m_blocker = Parts::label({}, FontRole::caption, ViewStyle::tint(TintRole::orange), this);
    v->addWidget(m_blocker);
    m_writeFailure = Parts::label({}, FontRole::caption, ViewStyle::tint(TintRole::red), this);
    m_writeFailure->setWordWrap(true);
    m_writeFailure->hide();
    v->addWidget(m_writeFailure);
    // Said as the folder setup says it when its folder does not answer, after the same while.
    m_notAnswering =
        Parts::label(u"⚠ "_s + Parts::notAnsweringTitle() + u'\n' +
                         Parts::notAnsweringText(m_folder, u"이슈를 만듭니다. 그만두려면 취소를 누르세요."_s),
                     FontRole::caption, ViewStyle::tint(TintRole::orange), this);
    m_notAnswering->setWordWrap(true);
    m_notAnswering->hide();
    v->addWidget(m_notAnswering);

    const Parts::Buttons buttons = Parts::buttons(u"만들기"_s, this);
    m_create = buttons.confirm;
    // Push buttons in a dialog are autoDefault unless told otherwise, and Enter would then trigger
    // this one whenever it has the focus.
    m_handoff = new QPushButton(u"만들고 넘기기"_s, buttons.row);
    m_handoff->setAutoDefault(false);
    m_handoff->setToolTip(
        u"파일을 만든 뒤 이 이슈를 처리할 세션을 열고 컴포저에 지시를 채웁니다(보내기는 직접)"_s);
    // Puts the button third in the row. The cast relies on Parts::buttons laying out its row with
    // a QHBoxLayout.
    static_cast<QHBoxLayout*>(buttons.row->layout())->insertWidget(2, m_handoff);
    Parts::placeButtons(this, buttons);

    connect(m_number, &QSpinBox::valueChanged, this, &IssueCreateSheet::refresh);
    // The slug copies the title until the user changes the slug. setText() emits textChanged
    // before it returns, so m_settingSlug is up exactly while the slug's handler runs for a copied
    // text, and that handler can tell it from typing.
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_slugEdited) {
            m_settingSlug = true;
            m_slug->setText(text);
            m_settingSlug = false;
        }
        refresh();
    });
    // Any change not made by the title handler counts as the user's, clearing the field included;
    // from then on the title leaves the slug alone.
    connect(m_slug, &QLineEdit::textChanged, this, [this] {
        if (!m_settingSlug)
            m_slugEdited = true;
        refresh();
    });
    connect(m_create, &QPushButton::clicked, this, [this] { create(false); });
    connect(m_handoff, &QPushButton::clicked, this, [this] { create(true); });
    // Rejecting stays possible while an answer is awaited, so the owner may receive onCancel after
    // onCreate. The flag is set first, so a further rejection from inside the callback is ignored.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_finished)
            return;
        m_finished = true;
        onCancel();
    });
    // The labels and menus made empty above get their first content here, and the buttons their
    // first state.
    refresh();
    m_title->setFocus();
}

// Formatted from the spin box at each call and never stored, so the file name, the blocker, the
// trial graph and the rendered text agree on the number.
QString IssueCreateSheet::identifier() const
{
    return IssueNumbering::format(m_survey.prefix, m_number->value(), m_survey.digits);
}

// Asks whether a value was entered, not whether it is empty: a field the user cleared stays empty
// and doesn't fall back to the template's value.
QString IssueCreateSheet::currentValue(const IssueDocument::Field& field) const
{
    return m_values.contains(field.key) ? m_values.value(field.key) : field.value;
}

// The template's order decides, not that of `names`: for names X, Y and a template listing Y
// before X, the field Y is returned.
std::optional<IssueDocument::Field> IssueCreateSheet::firstField(const QStringList& names) const
{
    for (const IssueDocument::Field& field : m_fields) {
        if (matches(field.key, names))
            return field;
    }
    return std::nullopt;
}

QList<IssueDocument::Ref> IssueCreateSheet::relationRefs(const QStringList& names) const
{
    const std::optional<IssueDocument::Field> field = firstField(names);
    return field ? IssueDocument::refDetails(currentValue(*field)) : QList<IssueDocument::Ref>{};
}

// Returns the first reason against creating the file, or nullopt when there is none. refresh()
// shows it and disables the buttons by it; create() asks once more before it acts.
std::optional<QString> IssueCreateSheet::blocker() const
{
    if (m_title->text().trimmed().isEmpty())
        return u"제목을 입력하세요"_s;
    if (!m_survey.isAvailable(m_number->value()))
        return KoreanParticle::join(identifier(), KoreanParticle::Particle::neun) +
               u" 이미 쓰인 번호입니다 — 번호는 재사용하지 않습니다"_s;
    // The lookup uses a lower-cased name, so the set must hold lower-cased names too. Names
    // differing only in case then collide, as they would on a file system that ignores case.
    if (m_existingFileNames.contains(IssueTemplate::fileName(identifier(), m_slug->text()).toLower()))
        return u"같은 이름의 파일이 이미 있습니다"_s;
    return std::nullopt;
}

QString IssueCreateSheet::numberRationale() const
{
    const std::optional<IssueNumbering::Source> source = m_survey.maxSource();
    if (!source)
        return u"이 폴더의 첫 이슈입니다"_s;
    // A missing maximum counts as 0. With 12 from the files and 15 from the board, the text names
    // 15 as the number this one follows.
    qint64 highest = 0;
    for (const std::optional<qint64>& value : {m_survey.fileMax, m_survey.boardMax})
        highest = std::max(highest, value.value_or(0));
    return IssueNumbering::label(*source) + u"의 "_s +
           IssueNumbering::format(m_survey.prefix, highest, m_survey.digits) + u" 다음"_s;
}

// Lists the issues of the folder and the board that can still be added to the field `key`. The new
// issue's own id and the ids already in the field are left out, compared without regard to case.
QStringList IssueCreateSheet::candidates(const QString& key) const
{
    QSet<QString> taken{identifier().toLower()};
    for (const IssueDocument::Field& field : m_fields) {
        if (field.key == key) {
            for (const IssueDocument::Ref& ref : IssueDocument::refDetails(currentValue(field)))
                taken.insert(ref.id.toLower());
            break;
        }
    }
    QList<std::pair<QString, QString>> all;
    for (const IssueGraph::Input& input : m_existing)
        all.append({input.id, input.title});
    for (const IssueGraph::BoardRow& row : m_boardRows)
        all.append({row.id, row.title});
    QList<std::pair<QString, QString>> kept;
    for (const auto& pair : all) {
        if (!taken.contains(pair.first.toLower()))
            kept.append(pair);
    }
    std::ranges::stable_sort(
        kept, [](const auto& a, const auto& b) { return NaturalOrder::less(a.first, b.first); });
    QStringList labels;
    // An id A-7 titled Login becomes "A-7 · Login"; without a title, or with one equal to the id,
    // only "A-7" remains. refreshPicker() cuts the id off again at the same separator, so the two
    // have to change together.
    for (const auto& [id, title] : kept)
        labels.append(title.isEmpty() || title == id ? id : id + u" · "_s + title);
    return labels;
}

// Builds a trial graph as if the new issue already existed and keeps the problems that involve it.
// Troubles among the existing issues are not the concern of this sheet.
QList<IssueGraph::Problem> IssueCreateSheet::relationProblems() const
{
    const QList<IssueDocument::Ref> before = relationRefs(IssueDocument::predecessorKeys());
    const QList<IssueDocument::Ref> after = relationRefs(IssueDocument::successorKeys());
    // Without relations on the new issue there is nothing to check, which spares building the
    // whole graph at each keystroke.
    if (before.isEmpty() && after.isEmpty())
        return {};
    IssueGraph::Input trial;
    trial.id = identifier();
    trial.title = m_title->text().trimmed();
    trial.blockedBy = before;
    trial.blocks = after;
    // The trial carries the key as the template spells it; when the template lacks such a field,
    // the default of Input stays.
    if (const auto field = firstField(IssueDocument::predecessorKeys()))
        trial.blockedByKey = field->key;
    if (const auto field = firstField(IssueDocument::successorKeys()))
        trial.blocksKey = field->key;
    QList<IssueGraph::Input> inputs{trial};
    inputs.append(m_existing);
    const IssueGraph::Graph graph = IssueGraph::build(inputs, m_boardRows, {});
    const QString own = identifier().toLower();
    QList<IssueGraph::Problem> kept;
    for (const IssueGraph::Problem& problem : graph.problems) {
        const QStringList ids = problemIDs(problem);
        // A cycle running through the new issue has its id in the list and is kept; one between
        // two existing issues A and B is dropped.
        if (std::ranges::any_of(ids, [&](const QString& id) { return id.toLower() == own; }))
            kept.append(problem);
    }
    return kept;
}

// May run at any time after construction and as often as needed, as it only derives the display
// from the current state. While m_creating is set both buttons stay disabled, whatever the blocker
// says.
void IssueCreateSheet::refresh()
{
    m_filePreview->setText(IssueTemplate::fileName(identifier(), m_slug->text()));
    const std::optional<QString> block = blocker();
    m_blocker->setVisible(block.has_value());
    m_blocker->setText(u"⚠ "_s + block.value_or(QString()));
    m_create->setEnabled(!block && !m_creating);
    m_handoff->setEnabled(!block && !m_creating);
    m_rationale->setText(numberRationale());
    // The proposal follows the numbers in use, and the rules the folder setup writes quote ids of the
    // folder's own key (its second number among them): the note is for a number chosen by hand.
    m_mentioned->setVisible(m_number->value() != m_survey.next &&
                            m_survey.isMentionedOnly(m_number->value()));
    for (const IssueDocument::Field& field : m_fields) {
        // setText() moves the cursor to the end, so it is called only when the texts differ. While
        // the user types they are equal already; they differ after an id was picked from the menu.
        if (QLineEdit* edit = m_fieldEditors.value(field.key); edit && edit->text() != currentValue(field))
            edit->setText(currentValue(field));
        // The choices depend on the new issue's number and on the ids already in the field, so
        // they are rebuilt on each change.
        if (m_pickers.contains(field.key))
            refreshPicker(field);
    }
    if (m_problems) {
        clear(m_problems);
        const QList<IssueGraph::Problem> problems = relationProblems();
        // At most four warnings are spelled out and the rest are counted, to keep the sheet from
        // growing: 6 problems give four lines and "그 밖 2건".
        for (qsizetype i = 0; i < problems.size() && i < 4; ++i) {
            QLabel* line = Parts::label(u"⚠ "_s + problems[i].message(), FontRole::caption2,
                                        ViewStyle::tint(TintRole::orange), this);
            line->setWordWrap(true);
            m_problems->addWidget(line);
        }
        if (problems.size() > 4)
            m_problems->addWidget(Parts::label(u"그 밖 "_s + QString::number(problems.size() - 4) + u"건"_s,
                                               FontRole::caption2, ViewStyle::tint(TintRole::tertiary),
                                               this));
    }
}

// The field must have a picker, which the caller checks; value() would return null for any other
// key.
void IssueCreateSheet::refreshPicker(const IssueDocument::Field& field)
{
    QMenu* menu = m_pickers.value(field.key)->menu();
    menu->clear();
    const QStringList labels = candidates(field.key);
    if (labels.isEmpty()) {
        menu->addAction(u"고를 번호가 없습니다"_s)->setEnabled(false);
        return;
    }
    for (const QString& label : labels) {
        const QString id = label.section(u" · "_s, 0, 0);
        // The key and id are captured by value because the loop's label and the field reference
        // are gone when the action fires. The field's value, in contrast, is read at that moment,
        // so the id is appended to the latest text. refresh() then carries it into the editor.
        connect(menu->addAction(MenuText::literal(label)), &QAction::triggered, this,
                [this, key = field.key, id] {
                    for (const IssueDocument::Field& f : m_fields) {
                        if (f.key == key) {
                            m_values.insert(key, IssueDocument::appendingRef(id, currentValue(f)));
                            break;
                        }
                    }
                    refresh();
                });
    }
}

void IssueCreateSheet::create(bool handoff)
{
    if (blocker() || m_creating || m_finished)
        return;
    // Only values that differ from the template are passed to render(). A field changed and then
    // set back to its original text is left out, while one that was cleared goes along as an empty
    // string.
    QMap<QString, QString> kept;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const auto field =
            std::ranges::find_if(m_fields, [&](const IssueDocument::Field& f) { return f.key == it.key(); });
        if (field != m_fields.end() && field->value == it.value())
            continue;
        kept.insert(it.key(), it.value());
    }
    const QString text =
        IssueTemplate::render(m_template.markdown, identifier(), m_title->text().trimmed(), kept);
    const QString fileName = IssueTemplate::fileName(identifier(), m_slug->text());
    // What the file will hold stays as shown until the answer, so nothing typed meanwhile is left out of it.
    m_creating = true;
    // A message from an earlier failed try must not stand beside a new one.
    m_writeFailure->hide();
    lockInputs(true);
    refresh();
    // The check stops a notice left over from an earlier press. If press 1 fails and the user
    // presses again, m_creating is true once more, but press 1 no longer equals m_presses at 2, so
    // only the second press can bring up the notice.
    ProjectFolder::tellWhenSilent(
        this, m_folder, ProjectFolder::notAnsweringAfterMs(),
        [this, press = ++m_presses] { return m_creating && press == m_presses; },
        [this] { m_notAnswering->show(); });
    // Called last, when the flags and locks are in place, so the owner may call createAnswered()
    // from inside the callback.
    onCreate(fileName, text, handoff);
}

// An empty optional means success, a string the reason of the failure. Answers that arrive when no
// creation is awaited, such as a second one, are ignored.
void IssueCreateSheet::createAnswered(const std::optional<QString>& failure)
{
    if (!m_creating)
        return;
    m_creating = false;
    m_notAnswering->hide();
    lockInputs(false);
    if (!failure) {
        // Set before accept(), so nothing that follows from closing the sheet can start another
        // creation or call onCancel.
        m_finished = true;
        accept();
        return;
    }
    // The sheet keeps what was typed until the file holds it.
    m_writeFailure->setText(u"⚠ 만들지 못했습니다 — "_s + *failure);
    m_writeFailure->show();
    // m_creating is false again by now, so this enables the buttons for another try unless
    // something blocks it.
    refresh();
}

// Read-only text can still be read, selected and copied, which a disabled field wouldn't allow.
// Tool buttons have no such mode, so the pickers are disabled.
void IssueCreateSheet::lockInputs(bool locked)
{
    m_number->setReadOnly(locked);
    m_title->setReadOnly(locked);
    m_slug->setReadOnly(locked);
    for (QLineEdit* edit : std::as_const(m_fieldEditors))
        edit->setReadOnly(locked);
    for (QToolButton* picker : std::as_const(m_pickers))
        picker->setEnabled(!locked);
}
